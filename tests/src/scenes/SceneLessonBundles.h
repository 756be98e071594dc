// Lesson bundles for the score game's tests: a folder in a scratch place
// holding <name>.xml linked to one of the project's fixture lessons.
#pragma once

#include "SCRLGameInfo.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace scenestest {

// A scratch folder of the running test, made empty; removed by the caller.
inline std::string scratchFolder(const std::string& prefix)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string folder = ::testing::TempDir() + "/" + prefix + "-" + info->name() + "-" + std::to_string(getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// The launch record of the score file at path, bundled as <name> in the
// scratch folder.
inline SCRLGameInfo lessonBundle(const std::string& scratch, const std::string& path, const std::string& name)
{
    const std::string folder = scratch + "/" + name + "-bundle";
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(path, folder + "/" + name + ".xml");
    SCRLGameInfo info;
    info.contentName = name;
    info.bundleBase = folder + "/" + name;
    return info;
}

// The launch record of tests/fixtures/lessons/<file>, bundled as <name> in
// the scratch folder.
inline SCRLGameInfo fixtureLesson(const std::string& scratch, const std::string& file, const std::string& name)
{
    return lessonBundle(scratch, std::string(VL_FIXTURES_DIR) + "/lessons/" + file, name);
}

} // namespace scenestest
