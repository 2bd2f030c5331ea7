// Linked with every object of one layer (and what that layer links below it)
// and nothing else: the link fails when the layer calls into a layer above.
int main() { return 0; }
