// Starting a command-line tool as a hidden child process whose standard
// output and standard error come back through two pipes, and waiting for
// its exit code. One implementation per OS (process_posix.cpp,
// process_win.cpp). The child inherits the environment and the working
// directory; its standard input is the null device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"

// The read end of a pipe, closed with the object.
class PipeReader {
public:
    PipeReader() = default;
    ~PipeReader();
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    // Up to n bytes; 0 at the end of the stream, when every write end is
    // closed.
    Result<size_t> read(char* buf, size_t n);

private:
    friend class ChildProcess;
    static constexpr intptr_t kNoHandle = -1;
    intptr_t handle_ = kNoHandle;
};

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Creates the pipe for standard output, then the one for standard error.
    Error makePipes();
    // Starts exe (a full path, no search) with each of args as an argument
    // of its own, window hidden and without a console window of its own.
    // The parent's copies of the pipes' write ends are closed here, so the
    // readers see the end of the streams when the child (and whatever it
    // started) has closed them.
    Error start(const std::string& exe, const std::vector<std::string>& args);

    PipeReader& stdoutPipe() { return out_; }
    PipeReader& stderrPipe() { return err_; }

    // Waits for the child to end; its exit code as an unsigned 32-bit value.
    Result<uint32_t> wait();
    // Ends the child at once, as a crash or a power cut would, without
    // letting it finish anything; wait() then collects it. A child that has
    // already ended may give an error here.
    Error terminate();

private:
    static constexpr intptr_t kNoHandle = -1;
    PipeReader out_, err_;
    intptr_t outWrite_ = kNoHandle, errWrite_ = kNoHandle;
    intptr_t process_ = kNoHandle;  // pid on POSIX, process handle on Windows
};

// The Windows command line that hands each argument to the program
// unchanged under the standard parsing rules (those of CommandLineToArgvW
// and the C runtime): an argument that is empty or holds a blank, tab,
// line feed, vertical tab or quotation mark is put in quotation marks; in it
// a quotation mark gets a backslash, and backslashes right before a
// quotation mark or the closing one are doubled. Other arguments stay as
// they are. The program path comes first, made the same way.
std::string quoteWindowsArg(const std::string& arg);
std::string windowsCommandLine(const std::string& exe, const std::vector<std::string>& args);
