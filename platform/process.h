// Starting a command-line tool as a hidden child process whose standard
// output and standard error come back through two pipes, and waiting for
// its exit code, or ending it with everything it started; and starting a
// program that runs on its own. One
// implementation per OS (process_posix.cpp, process_win.cpp). Children
// inherit the environment, with the variables a caller adds or replaces;
// their standard input is the null device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"

// One environment variable given to a child on top of the inherited ones;
// it replaces an inherited variable of the same name (on Windows the name is
// compared without regard to case, as Windows does).
struct EnvVar {
    std::string name;
    std::string value;
};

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
    // started) has closed them. extraEnv is added to the child's environment.
    Error start(const std::string& exe, const std::vector<std::string>& args,
                const std::vector<EnvVar>& extraEnv = {});

    PipeReader& stdoutPipe() { return out_; }
    PipeReader& stderrPipe() { return err_; }

    // Waits for the child to end; its exit code as an unsigned 32-bit value.
    Result<uint32_t> wait();
    // Ends the child at once, as a crash or a power cut would, without
    // letting it finish anything; wait() then collects it. A child that has
    // already ended may give an error here.
    Error terminate();
    // Ends the child and every process it started, at once (the command-line
    // tool and the uploader it runs); wait() then collects the child.
    Error endTree();

private:
    static constexpr intptr_t kNoHandle = -1;
    PipeReader out_, err_;
    intptr_t outWrite_ = kNoHandle, errWrite_ = kNoHandle;
    intptr_t process_ = kNoHandle;  // pid on POSIX, process handle on Windows
    // Windows: the Job object the child and its descendants run in, made to
    // end them all when its last handle closes (this object goes, or this
    // process ends in any way). POSIX has no such thing: there the child
    // leads a process group of its own, which endTree() ends.
    intptr_t job_ = kNoHandle;
};

// A program started to run on its own, as the front end starts the flash
// worker: nobody waits for it, but its handle is kept so that whether it has
// ended, and with which code, can be asked.
class DetachedProcess {
public:
    DetachedProcess() = default;
    ~DetachedProcess();  // lets go of the process, which runs on
    DetachedProcess(const DetachedProcess&) = delete;
    DetachedProcess& operator=(const DetachedProcess&) = delete;

    // Starts exe (a full path, no search) with each of args as an argument of
    // its own, in the working directory workDir, window hidden and without a
    // console window of its own, standard input, output and error on the
    // null device. A process this object started before is let go first.
    Error start(const std::string& exe, const std::vector<std::string>& args, const std::string& workDir);

    // The exit code once the process has ended (on POSIX 128 plus the signal
    // number for a process killed by a signal). Nothing while it runs, when
    // none was started, or when the system cannot tell.
    std::optional<uint32_t> exitCode();

private:
    static constexpr intptr_t kNoHandle = -1;
    intptr_t process_ = kNoHandle;  // pid on POSIX, process handle on Windows
    std::optional<uint32_t> ended_;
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
