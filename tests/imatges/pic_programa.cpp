// pic_programa FILE PROGRAM [ARGUMENT...]: runs the program and writes its
// peak resident size in bytes into FILE; ends as the program did.
//
// A test cannot take that peak from a process it starts itself: the kernel
// keeps, through exec, the peak of the memory the process had before, which
// is a copy of the test's under fork and the test's own under vfork or
// posix_spawn. Started from this small program, the program's process begins
// small, and wait4 gives what the program itself reached.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "pic_programa FILE PROGRAM [ARGUMENT...]\n");
        return 125;
    }
    const pid_t fill = fork();
    if (fill < 0)
        return 126;
    if (fill == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int estat = 0;
    rusage us{};
    pid_t esperat;
    while ((esperat = wait4(fill, &estat, 0, &us)) < 0 && errno == EINTR)
        ;
    if (esperat != fill)
        return 126;
    if (std::FILE* f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "%lld\n", static_cast<long long>(us.ru_maxrss) * 1024);
        std::fclose(f);
    }
    if (WIFEXITED(estat))
        return WEXITSTATUS(estat);
    // Ended by a signal: so does this, as the program would have.
    std::signal(WTERMSIG(estat), SIG_DFL);
    std::raise(WTERMSIG(estat));
    return 128 + WTERMSIG(estat);
}
