// The template the capture workers are copied from: a process of this program that has loaded
// the libraries and set up what every worker shares, and never sees a video. Copying it takes a
// few milliseconds where starting the program takes about 40 ms of CPU, so that every request can
// have a worker of its own, made while the one before decodes.
//
// Each worker is a copy whose parent is the helper, not the template: the helper can wait for it
// and learn how it ended as for any child of its own (it needs its wait status for the records),
// and a worker ends with the helper.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>

namespace zelkar::capture {

// The name the template goes by (ps, /proc/PID/comm).
constexpr const char* kWorkerTemplateName = "zelkar-template";

// The template's side, on the socket kWorkerSocketFd to its helper: says it is ready (set up),
// then for each socket end the helper sends, makes a worker and answers its process id (or minus
// the error number of a copy that failed). The worker, a child of the helper, has the end as
// kWorkerSocketFd, no other descriptor but standard input, output and error, and ends with the exit
// status `becomeWorker` returns, which is given the bytes of heap the helper asks the worker to
// warm (WarmHeap.h). Ends when the helper closes the socket.
[[noreturn]] void RunWorkerTemplate(int (*becomeWorker)(std::size_t warmBytes));

// The helper's side: waits until the template on `templateSocket` has said it is ready, at most
// until `deadline`; false with errno set (ETIMEDOUT past the deadline) when it has not.
bool AwaitTemplateReady(int templateSocket, std::chrono::steady_clock::time_point deadline);

// The helper's side, once the template is ready: asks the template on `templateSocket` for a worker
// on `workerEnd` that warms `warmBytes` of heap; the worker's process id, or -1 with errno set:
// ETIMEDOUT when no answer came by `deadline` (a template that is stopped, or stuck, answers never;
// the caller ends it, as an answer that comes later would answer the wrong ask).
pid_t AskTemplateForWorker(int templateSocket, int workerEnd, std::size_t warmBytes,
                           std::chrono::steady_clock::time_point deadline);

}  // namespace zelkar::capture
