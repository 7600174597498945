// The portable part of the platform probe on the virtual PC, against the same
// table as PROBE.EXE in DOSBox: the two builds give the same answers.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "shared/platform_probe.h"
#include "shared/platform_probe_expected.h"
#include "support/scripted_pc.h"

using namespace test;

namespace {

TEST(VirtualPcPlatform, OperationsGiveWhatDosGives) {
    ScriptedPc pc;
    std::string c_root = pc.directory + "/C", d_root = pc.directory + "/D";
    probe::make_tree(c_root, d_root);
    vpc::power_on(c_root);
    std::string error;
    ASSERT_TRUE(vpc::mount_drives("D=" + d_root, error)) << error;
    for (vpc::Drive& drive : vpc::machine().drives)
        drive.current = drive.letter == 'C' ? probe::C_DIRECTORY : probe::D_DIRECTORY;
    vpc::set_environment("PATH", probe::PATH);
    vpc::set_environment("PROBE", probe::PROBE_VALUE);

    probe_platform();
    EXPECT_EQ(vpc::machine().standard_output, probe::joined(probe::EXPECTED, "\n"));
}

}  // namespace
