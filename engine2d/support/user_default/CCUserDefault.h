// The engine's store of small typed settings (booleans, integers, floats,
// doubles and strings under text keys).
//
// Values live in the application's preferences file (the support library's
// store, written atomically on every set). An older form of the store kept
// them in "UserDefault.xml" in the writable cache folder; that legacy file
// is only read, shrunk and deleted, never created: every key met there with
// a value moves into the preferences, and once its root is empty the next
// lookup deletes the file. Shrinking rewrites it atomically.
//
// Main thread only.
#pragma once

#include <string>

namespace engine2d {

class CCUserDefault {
public:
    bool getBoolForKey(const char* pKey);
    bool getBoolForKey(const char* pKey, bool defaultValue);
    int getIntegerForKey(const char* pKey);
    int getIntegerForKey(const char* pKey, int defaultValue);
    float getFloatForKey(const char* pKey);
    float getFloatForKey(const char* pKey, float defaultValue);
    double getDoubleForKey(const char* pKey);
    double getDoubleForKey(const char* pKey, double defaultValue);
    std::string getStringForKey(const char* pKey);
    std::string getStringForKey(const char* pKey, const std::string& defaultValue);

    void setBoolForKey(const char* pKey, bool value);
    void setIntegerForKey(const char* pKey, int value);
    void setFloatForKey(const char* pKey, float value);
    void setDoubleForKey(const char* pKey, double value);
    void setStringForKey(const char* pKey, const std::string& value);

    // Every set is already on disk; kept for callers that ask.
    void flush();

    static CCUserDefault* sharedUserDefault();
    // Forgets the shared instance; the next sharedUserDefault hands one out
    // again.
    static void purgeSharedUserDefault();
    // The legacy file's path (empty before the first sharedUserDefault).
    static const std::string& getXMLFilePath();
    // Points the legacy file elsewhere (a shell with its own cache folder,
    // tests); the path is otherwise set once per process.
    static void setXMLFilePath(const std::string& path);
    static bool isXMLFileExist();

    CCUserDefault(const CCUserDefault&) = delete;
    CCUserDefault& operator=(const CCUserDefault&) = delete;

private:
    CCUserDefault() = default;

    // Creates nothing: the legacy file is never made.
    static bool createXMLFile();
    static void initXMLFilePath();

    static CCUserDefault* m_spUserDefault;
    static std::string m_sFilePath;
    static bool m_sbIsFilePathInitialized;
};

} // namespace engine2d
