#include "platform/process_tree.h"

#include <windows.h>

#include "platform/win_text.h"

// The job this process put itself in; null when it could not (Windows 7
// takes no job inside another one).
static HANDLE ownJob = nullptr;

Error gatherOwnProcessTree() {
    if (ownJob) return Error();
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) return Error("CreateJobObject: " + windowsErrorText(GetLastError()));
    // Should this process die, the system ends the rest of the tree too.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !AssignProcessToJobObject(job, GetCurrentProcess())) {
        Error err("job object: " + windowsErrorText(GetLastError()));
        CloseHandle(job);
        return err;
    }
    ownJob = job;
    return Error();
}

void endOwnProcessTree(uint32_t code) {
    if (ownJob) TerminateJobObject(ownJob, code);  // this process is in it
    TerminateProcess(GetCurrentProcess(), code);
    ExitProcess(code);
}
