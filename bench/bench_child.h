/*
 * bench_child.h - a benchmark's child process: a program (usually the
 * benchmark itself, so that every library runs in a process of its own)
 * started with the given arguments and environment, its standard output
 * read whole.  No shell between: no argument is ever read as shell syntax.
 */
#ifndef ZARN_BENCH_CHILD_H
#define ZARN_BENCH_CHILD_H

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char **environ;

/* Runs path with argv (argv[0] included) and env (this process's
 * environment when null); out receives its standard output.  True when it
 * ran and exited with 0. */
inline bool child_output(const char *path, const std::vector<std::string> &argv, const std::vector<std::string> *env,
                         std::string &out) {
    out.clear();
    std::vector<char *> av, ev;
    for (const std::string &a : argv) av.push_back(const_cast<char *>(a.c_str()));
    av.push_back(nullptr);
    if (env) {
        for (const std::string &e : *env) ev.push_back(const_cast<char *>(e.c_str()));
        ev.push_back(nullptr);
    }
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    pid_t pid;
    const int rc = posix_spawn(&pid, path, &fa, nullptr, av.data(), env ? ev.data() : environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    char buf[4096];
    ssize_t k;
    while ((k = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(k));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#endif
