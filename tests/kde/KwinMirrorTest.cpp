// tavelon under KWin's virtual backend with both outputs at the same place and size (where
// KWin can leave an output turned off and on again; here kscreen-doctor puts it there): the
// two are one mirror group, so a change of either (or a test of it) succeeds and keeps them
// together, a rotation turns both, and either can be made primary; kscreen-doctor shows the
// result.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <utility>

#include "KwinRun.h"
#include "Sim.h"

namespace {

const std::vector<std::string> Mirrored = {"Virtual-0 enabled 1024x768@60 +0+0 priority 1",
                                           "Virtual-1 enabled 1024x768@60 +0+0 priority 2"};

TEST(KwinMirror, ChangesAndPrimaryOfAMirroredPair) {
  const KwinSession session;
  session.KscreenDoctorSet({"output.Virtual-1.position.0,0"});
  ASSERT_EQ(QueryOutputs(session), Mirrored);

  for (const std::string device : {"0", "1"}) {
    for (const bool test : {true, false}) {
      std::vector<std::string> arguments = {"/Q", "/D" + device, "/X1024", "/Y768"};
      if (test) arguments.insert(arguments.begin() + 1, "/T");
      const RunResult run = RunTavelon(session, arguments);
      const std::string outcome =
          std::string(test ? "Successful Test: " : "Successful Change: ") + "Virtual-" + device + " KWin";
      EXPECT_NE(run.Out.find(Lines({outcome})), std::string::npos) << testing::PrintToString(arguments) << run.Out;
      EXPECT_EQ(QueryOutputs(session), Mirrored) << testing::PrintToString(arguments);
    }
  }
  // A size one member lacks is no change of the group.
  const RunResult refused = RunTavelon(session, {"/Q", "/D1", "/X800", "/Y600"});
  EXPECT_NE(refused.Out.find(Lines({"Error DISP_CHANGE_BADMODE"})), std::string::npos) << refused.Out;

  // A rotation turns the whole group, which stays in one place (kscreen-doctor's rotation 8 is
  // DMDO_90's picture, 1 none).
  for (const auto& [rotation, shown] : {std::pair<std::string, int>{"/R90", 8}, {"/R0", 1}}) {
    const RunResult turned = RunTavelon(session, {"/Q", "/D1", rotation});
    EXPECT_NE(turned.Out.find(Lines({"Successful Change: Virtual-1 KWin"})), std::string::npos) << turned.Out;
    const nlohmann::json outputs = nlohmann::json::parse(session.KscreenDoctorJson())["outputs"];
    ASSERT_EQ(outputs.size(), 2u);
    for (const nlohmann::json& output : outputs) {
      EXPECT_EQ(output["rotation"], shown) << rotation << " " << output["name"];
      EXPECT_EQ(output["pos"], (nlohmann::json{{"x", 0}, {"y", 0}})) << rotation << " " << output["name"];
    }
  }
  EXPECT_EQ(QueryOutputs(session), Mirrored);

  const RunResult primary = RunTavelon(session, {"/Q", "/P1"});
  EXPECT_NE(primary.Out.find(Lines({"Successful: Primary set to 1  Virtual-1 KWin"})), std::string::npos)
      << primary.Out;
  EXPECT_EQ(QueryOutputs(session), (std::vector<std::string>{"Virtual-0 enabled 1024x768@60 +0+0 priority 2",
                                                             "Virtual-1 enabled 1024x768@60 +0+0 priority 1"}));
  const RunResult listing = RunTavelon(session, {});
  EXPECT_NE(listing.Out.find(Lines({"Device Num: 1 Device Name: \"Virtual-1\"  ", "Device String: \"KWin\"",
                                    "DISPLAY_DEVICE_ATTACHED_TO_DESKTOP", "DISPLAY_DEVICE_PRIMARY_DEVICE"})),
            std::string::npos)
      << listing.Out;
}

}  // namespace
