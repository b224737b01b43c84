// Running the test build of the tool, whose system calls fail on request.
#ifndef TESTS_E2E_POSIX_FAULTY_H
#define TESTS_E2E_POSIX_FAULTY_H

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e.h"
#include "environment.h"

extern char **environ;

// Runs the test build with DRAVICK_TEST_FAULTS set to `faults` (see
// tests/support/posix/faults_from_environment.cpp), or the shipped tool with
// the same variable set when `shipped` is true.
inline void run_with_faults(const std::string &faults, const std::string &argument,
                            std::string *out, std::string *err, int *status, bool shipped = false)
{
    test_set_env("DRAVICK_TEST_FAULTS", faults.c_str());
    bool ran = run_program(shipped ? DRAVICK_EXE : DRAVICK_FAULTY_EXE, {argument}, out, err, status);
    test_set_env("DRAVICK_TEST_FAULTS", nullptr);
    ASSERT_TRUE(ran);
}

// A path with '/' for every separator, for comparing the walk's joined
// paths with the final paths the write-back reports.
inline std::string forward_slashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Starts the test build of the tool on `argument` with the file actions
// given, held by the layer at the n-th call of `kind` (DRAVICK_TEST_PAUSE);
// returns its pid, or -1. *ready gives a byte once it is held there, and
// closing *resume lets it go on.
inline pid_t start_held(const std::string &argument, const char *kind, int n, posix_spawn_file_actions_t *actions,
                        int *ready, int *resume)
{
    int ready_pipe[2], resume_pipe[2];
    // Only the copies at 3 and 4 go to the tool: a copy of the resume
    // pipe's own end there would keep it from ever seeing the end.
    if (pipe2(ready_pipe, O_CLOEXEC) != 0)
        return -1;
    if (pipe2(resume_pipe, O_CLOEXEC) != 0) {
        close(ready_pipe[0]);
        close(ready_pipe[1]);
        return -1;
    }
    posix_spawn_file_actions_adddup2(actions, ready_pipe[1], 3);
    posix_spawn_file_actions_adddup2(actions, resume_pipe[0], 4);
    std::string pause = std::string("DRAVICK_TEST_PAUSE=") + kind + ":" + std::to_string(n);
    std::vector<char *> env;
    for (char **e = environ; *e != nullptr; e++)
        env.push_back(*e);
    env.push_back(const_cast<char *>(pause.c_str()));
    env.push_back(nullptr);
    char *argv[] = {const_cast<char *>(DRAVICK_FAULTY_EXE), const_cast<char *>(argument.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, DRAVICK_FAULTY_EXE, actions, nullptr, argv, env.data()) != 0)
        pid = -1;
    close(ready_pipe[1]);
    close(resume_pipe[0]);
    *ready = ready_pipe[0];
    *resume = resume_pipe[1];
    return pid;
}

#endif
