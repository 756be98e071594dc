// Helpers of the engine's file tests: a private scratch folder per test and
// small file writers.
#pragma once

#include "EngineTestSupport.h"
#include "platform/linux/CCFileUtilsLinux.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace engine2d::test {

inline std::string readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFileBytes(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every test gets its own folder (removed afterwards), a resource folder
// inside it, and the cache and config folders pointed into it, so nothing
// touches the user's own files. Base is the fixture underneath (EngineTest,
// or the GL fixture for tests that need both).
template <class Base = EngineTest>
class BasicFileTest : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (this->HasFatalFailure()) {
            return;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "engine-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern + "/";
        m_res = m_dir + "res/";
        std::filesystem::create_directories(m_res);
        saveEnv("XDG_CACHE_HOME", m_savedCache, m_hadCache);
        saveEnv("XDG_CONFIG_HOME", m_savedConfig, m_hadConfig);
        setenv("XDG_CACHE_HOME", (m_dir + "cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_dir + "config").c_str(), 1);
        CCFileUtilsLinux::setResourceDirectory(m_res);
        CCFileUtils::purgeFileUtils();
    }

    void TearDown() override
    {
        if (!m_dir.empty()) {
            CCFileUtils::purgeFileUtils();
            CCFileUtilsLinux::setResourceDirectory("");
            restoreEnv("XDG_CACHE_HOME", m_savedCache, m_hadCache);
            restoreEnv("XDG_CONFIG_HOME", m_savedConfig, m_hadConfig);
            std::error_code ignored;
            std::filesystem::remove_all(m_dir, ignored);
        }
        Base::TearDown();
    }

    // Writes a file under the resource folder and returns its full path.
    std::string resource(const std::string& name, const std::string& bytes = "x")
    {
        writeFileBytes(m_res + name, bytes);
        return m_res + name;
    }

    // Names of the files in a folder (to see that no temporary is left).
    static std::vector<std::string> listFolder(const std::string& dir)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string m_dir;
    std::string m_res;

private:
    static void saveEnv(const char* name, std::string& saved, bool& had)
    {
        const char* value = std::getenv(name);
        had = value != nullptr;
        saved = value ? value : "";
    }
    static void restoreEnv(const char* name, const std::string& saved, bool had)
    {
        if (had)
            setenv(name, saved.c_str(), 1);
        else
            unsetenv(name);
    }

    std::string m_savedCache, m_savedConfig;
    bool m_hadCache = false, m_hadConfig = false;
};

using FileTest = BasicFileTest<>;

} // namespace engine2d::test
