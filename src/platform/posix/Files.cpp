// The files a switch names on POSIX: readdir and rename(2).
#include "../Files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

std::string PutFileInPlace(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return {};
  return std::strerror(errno);
}
