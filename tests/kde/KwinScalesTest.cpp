// tavelon under KWin's virtual backend at the fractional scales Plasma offers: the left
// output scaled, the right one set against its edge where KWin's own geometry ends, then a
// change (and a test) of either output to its size. KWin sends the scale in 256ths, so the
// layout must be worked out as KWin works it out, not from the number it sent; every change
// succeeds and kscreen-doctor shows the desktop as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "KwinRun.h"
#include "Sim.h"

namespace {

std::string Geometry(const KscreenOutput& output) {
  return output.Name + " " + std::to_string(output.X) + "," + std::to_string(output.Y) + " " +
         std::to_string(output.Width) + "x" + std::to_string(output.Height);
}

std::vector<std::string> Geometries(const KwinSession& session) {
  std::vector<std::string> geometries;
  for (const KscreenOutput& output : ParseKscreenDoctor(session.KscreenDoctorOutputs())) {
    geometries.push_back(Geometry(output));
  }
  return geometries;
}

TEST(KwinScales, ChangesKeepTheLayoutAtEveryFractionalScale) {
  const KwinSession session;
  for (const std::string scale : {"1.1", "1.15", "1.2", "1.25", "1.5", "1.75", "2"}) {
    SCOPED_TRACE("scale " + scale);
    session.KscreenDoctorSet({"output.Virtual-0.scale." + scale});
    const std::vector<KscreenOutput> scaled = ParseKscreenDoctor(session.KscreenDoctorOutputs());
    ASSERT_EQ(scaled.size(), 2u);
    // Side by side as KWin lays them out: the right one where the left one's geometry ends.
    session.KscreenDoctorSet({"output.Virtual-1.position." + std::to_string(scaled[0].Width) + ",0"});
    // A loaded KWin may tell a new client the old place for a moment after kscreen-doctor's
    // change returned: read until the new place shows (tavelon is not involved yet).
    const std::string placed = "Virtual-1 " + std::to_string(scaled[0].Width) + ",0 1024x768";
    std::vector<std::string> before = Geometries(session);
    for (int attempt = 0; attempt < 20 && before.at(1) != placed; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      before = Geometries(session);
    }
    ASSERT_EQ(before[1], placed);
    for (const std::string device : {"0", "1"}) {
      for (const bool test : {true, false}) {
        std::vector<std::string> arguments = {"/Q", "/D" + device, "/X1024", "/Y768"};
        if (test) arguments.insert(arguments.begin() + 1, "/T");
        const RunResult run = RunTavelon(session, arguments);
        const std::string outcome = std::string(test ? "Successful Test: " : "Successful Change: ") + "Virtual-" +
                                    device + " KWin";
        EXPECT_NE(run.Out.find(Lines({outcome})), std::string::npos) << "/D" << device << "\n" << run.Out;
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(Geometries(session), before) << "/D" << device;
      }
    }
  }
}

}  // namespace
