// The files a switch names on POSIX: readdir, mkdir, and a file written under a name of its
// own and renamed over its target. errno stays here.
#include "../Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Names are tried until one is free; a folder that holds all of these holds a hostile
// neighbour, and the save stops there.
constexpr int NameTries = 100;

PathKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return PathKind::File;
  if (S_ISDIR(mode)) return PathKind::Folder;
  if (S_ISLNK(mode)) return PathKind::Link;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return PathKind::Device;
  if (S_ISFIFO(mode)) return PathKind::Pipe;
  if (S_ISSOCK(mode)) return PathKind::Socket;
  return PathKind::Other;
}

PlaceOutcome Failure(PlaceStep step, int error) { return {step, PathKind::Missing, std::strerror(error)}; }

// A name no other run picks: the process, a count within it, and the clock against a
// name left by a process of the same number.
std::string UniqueName(int attempt) {
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  char name[64];
  std::snprintf(name, sizeof name, ".tavelon-%ld-%d-%lx.tmp", static_cast<long>(getpid()), attempt,
                static_cast<unsigned long>(now.tv_nsec) ^ static_cast<unsigned long>(now.tv_sec));
  return name;
}

// Opens a new file in folder, created here and now, never through a link: its descriptor and
// path, or -1 with errno.
int CreateUnique(const std::string& folder, mode_t bits, std::string& path) {
  for (int attempt = 0; attempt < NameTries; ++attempt) {
    path = PathInFolder(folder, UniqueName(attempt));
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, bits);
    if (file != -1 || errno != EEXIST) return file;
  }
  return -1;
}

// All of the bytes, then to the disk: false with errno.
bool WriteAll(int file, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(file, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return fsync(file) == 0;
}

// The rename is only lasting once the folder is on the disk too; the file is in place by
// then, so a folder that cannot be flushed (some file systems refuse) is no failure.
void FlushFolder(const std::string& folder) {
  const int handle = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle == -1) return;
  fsync(handle);
  close(handle);
}

}  // namespace

bool RegularFilesIn(const std::string& folder, std::vector<std::string>& names, std::string& why) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) {
    why = std::strerror(errno);
    return false;
  }
  errno = 0;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    // A link is followed, as opening it would; d_type is not known on every file system.
    struct stat kind {};
    if (stat(PathInFolder(folder, name).c_str(), &kind) == 0 && S_ISREG(kind.st_mode)) names.push_back(name);
    errno = 0;
  }
  const int readError = errno;
  closedir(listing);
  if (readError != 0) {
    why = std::strerror(readError);
    return false;
  }
  return true;
}

std::string PathInFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::FILE* OpenFileToRead(const std::string& path, PathKind& found, std::string& why) {
  found = PathKind::Missing;
  // Without O_NONBLOCK, opening a pipe waits for a writer that may never come.
  const int handle = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (handle == -1) {
    why = std::strerror(errno);
    return nullptr;
  }
  struct stat opened {};
  const bool known = fstat(handle, &opened) == 0;
  if (!known || !S_ISREG(opened.st_mode)) {
    found = known ? KindOf(opened.st_mode) : PathKind::Other;
    close(handle);
    return nullptr;
  }
  found = PathKind::File;
  fcntl(handle, F_SETFL, fcntl(handle, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = fdopen(handle, "rb");
  if (file == nullptr) {
    why = std::strerror(errno);
    found = PathKind::Missing;
    close(handle);
  }
  return file;
}

std::string FolderOf(const std::string& path) {
  std::size_t end = path.find_last_of('/');
  if (end == std::string::npos) return {};
  while (end > 0 && path[end - 1] == '/') --end;
  return end == 0 ? "/" : path.substr(0, end);
}

PlaceOutcome PutFileInPlace(const std::string& path, const std::string& bytes) {
  struct stat target {};
  mode_t bits = 0600;  // a user's configuration, under the umask
  const bool replaces = lstat(path.c_str(), &target) == 0;
  if (replaces) {
    if (!S_ISREG(target.st_mode)) return {PlaceStep::NotAFile, KindOf(target.st_mode), {}};
    bits = target.st_mode & 0777;
  } else if (errno != ENOENT) {
    return Failure(PlaceStep::Create, errno);
  }
  const std::string folder = FolderOf(path);
  std::string temporary;
  const int file = CreateUnique(folder, 0600, temporary);
  if (file == -1) return Failure(PlaceStep::Create, errno);
  // The bits exactly as the old file had them: the umask is for new files only.
  if (replaces && fchmod(file, bits) != 0) {
    const int error = errno;
    close(file);
    unlink(temporary.c_str());
    return Failure(PlaceStep::Create, error);
  }
  const bool written = WriteAll(file, bytes);
  const int writeError = errno;
  const bool closed = close(file) == 0;
  if (!written || !closed) {
    const int error = written ? errno : writeError;
    unlink(temporary.c_str());
    return Failure(PlaceStep::Write, error);
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    return Failure(PlaceStep::PutInPlace, error);
  }
  FlushFolder(folder);
  return {};
}

bool MakePrivateFolder(const std::string& folder, bool& made, std::string& why) {
  made = mkdir(folder.c_str(), 0700) == 0;
  if (made) return true;
  const int error = errno;
  struct stat there {};
  if (error == EEXIST && stat(folder.c_str(), &there) == 0 && S_ISDIR(there.st_mode)) return true;
  why = std::strerror(error);
  return false;
}

void RemoveEmptyFolder(const std::string& folder) { rmdir(folder.c_str()); }
