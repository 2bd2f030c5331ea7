// The library vx gathers the subsystems over the general library; this unit
// only gives it a source of its own when no subsystem has one yet.
