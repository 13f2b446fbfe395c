// A local socket that listens and never accepts, its queue filled by connections that are
// never taken, as a server's is once it stops (SIGSTOP, a debugger) with clients queued: the
// kernel takes no further connection, and a blocking connect waits for room without end.
// Closed with the object.
#pragma once

#include <string>
#include <vector>

struct FullListenQueue {
  // At the path in the file system or, when abstract, at that name in Linux's abstract
  // namespace. Full tells whether the queue could be filled (the name may be taken).
  explicit FullListenQueue(const std::string& path, bool abstract = false);
  ~FullListenQueue();
  FullListenQueue(const FullListenQueue&) = delete;
  FullListenQueue& operator=(const FullListenQueue&) = delete;

  bool Full = false;

 private:
  int Listener = -1;
  std::vector<int> Waiting;
};
