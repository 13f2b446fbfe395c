// The stand-in compositor (tests/wayland/FakeCompositor.cpp) for one test: started on a
// private XDG_RUNTIME_DIR with the fixture given, ready once its socket takes connections
// (bounded wait), stopped by its pid when the object goes. Its request log is read back as
// JSON objects, one per request, in the order received.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

struct TempFolder;

struct FakeCompositorRun {
  // Throws std::runtime_error with the stand-in's own message when it cannot start.
  explicit FakeCompositorRun(const nlohmann::json& fixture);
  ~FakeCompositorRun();
  FakeCompositorRun(const FakeCompositorRun&) = delete;
  FakeCompositorRun& operator=(const FakeCompositorRun&) = delete;

  std::string RuntimeDir;  // for XDG_RUNTIME_DIR
  std::string Socket;      // for WAYLAND_DISPLAY: a name in RuntimeDir

  // Every request logged so far.
  std::vector<nlohmann::json> Requests() const;
  // The requests whose name ("zwlr_output_configuration_head_v1.set_mode") starts with the
  // prefix, each as "name args" with args as the log gives them, new objects left out:
  // zwlr_output_configuration_head_v1.set_position [800,0]
  std::vector<std::string> RequestsOf(const std::string& prefix) const;
  // False once the stand-in has ended (as with a fixture answer "vanish").
  bool Running() const;

 private:
  std::unique_ptr<TempFolder> Folder;
  std::string LogPath;
  int Pid = -1;
};
