/*
 * Binds a Unix listener that never calls accept, then makes non-blocking connects until the kernel
 * answers one with EAGAIN. Each queued client descriptor stays open, so the queue remains full
 * until the destructor closes them.
 */
#include "FullListenQueue.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

FullListenQueue::FullListenQueue(const std::string& path, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An abstract name starts with a zero byte, already present from the zeroed address; the length
  // adds one byte either way, covering that byte or the terminating zero.
  const std::size_t start = abstract ? 1 : 0;
  // A name too long for sun_path leaves Listener at -1 and Full false.
  if (path.size() + 1 > sizeof address.sun_path) return;
  path.copy(address.sun_path + start, path.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  const auto* name = reinterpret_cast<const sockaddr*>(&address);
  Listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A backlog of 0: Linux queues one connection, then refuses room to the next.
  if (bind(Listener, name, length) != 0 || listen(Listener, 0) != 0) return;
  for (int i = 0; i < 16 && !Full; ++i) {
    const int waiting = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Only EAGAIN counts as full; after 16 tries without it, Full stays false.
    Full = connect(waiting, name, length) != 0 && errno == EAGAIN;
    if (Full) {
      close(waiting);
    } else {
      Waiting.push_back(waiting);
    }
  }
}

FullListenQueue::~FullListenQueue() {
  for (const int waiting : Waiting) close(waiting);
  if (Listener != -1) close(Listener);
}
