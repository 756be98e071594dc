/*
 * Starts the application and holds its process-wide settings. The constructor registers the object
 * that sharedApplication returns, and run enters the director caller's main loop only if
 * applicationDidFinishLaunching succeeds. Language detection reads the environment, while the
 * resource root is handed on to the shared CCFileUtils.
 */
#include "platform/linux/CCApplication.h"

#include "platform/CCFileUtils.h"
#include "platform/linux/CCDirectorCaller.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace engine2d {

namespace {
CCApplication* s_sharedApplication = nullptr;
} // namespace

CCApplication::CCApplication()
{
    s_sharedApplication = this;
}

CCApplication::~CCApplication()
{
    // A later application may have taken over the pointer, so only the registered one clears it.
    if (s_sharedApplication == this) {
        s_sharedApplication = nullptr;
    }
}

CCApplication* CCApplication::sharedApplication()
{
    return s_sharedApplication;
}

int CCApplication::run()
{
    if (applicationDidFinishLaunching()) {
        CCDirectorCaller::sharedDirectorCaller()->startMainLoop();
    }
    return 0;
}

void CCApplication::setAnimationInterval(double interval)
{
    CCDirectorCaller::sharedDirectorCaller()->setAnimationInterval(interval);
}

int CCApplication::languageOfLocale(const char* locale)
{
    if (!locale) {
        return kLanguageEnglish;
    }
    // The language code is the part before '_', '-', '.', '@' or ':'.
    const size_t length = std::strcspn(locale, "_-.@:");
    // "pt_BR.UTF-8" is cut to "pt", and the list "de:fr" to its first choice, "de". Codes missing
    // from the table, such as "C", end up as English.
    const std::string code(locale, length);
    static const char* const kCodes[] = {"zh", "en", "fr", "it", "de", "es", "nl",
                                         "ru", "ko", "ja", "hu", "pt", "ar"};
    // Paired with kCodes by index, so both tables must change together and keep the same order.
    static const int kLanguages[] = {kLanguageChinese, kLanguageEnglish, kLanguageFrench, kLanguageItalian,
                                     kLanguageGerman, kLanguageSpanish, kLanguageDutch, kLanguageRussian,
                                     kLanguageKorean, kLanguageJapanese, kLanguageHungarian,
                                     kLanguagePortuguese, kLanguageArabic};
    for (size_t i = 0; i < sizeof(kCodes) / sizeof(kCodes[0]); ++i) {
        if (code == kCodes[i]) {
            return kLanguages[i];
        }
    }
    return kLanguageEnglish;
}

int CCApplication::getCurrentLanguage()
{
    // LANGUAGE is a preference list; the others name one locale.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // The first variable that is set and not empty decides, even if its language is unknown:
        // LANGUAGE=sv gives English whatever LANG says.
        if (value && *value) {
            return languageOfLocale(value);
        }
    }
    return kLanguageEnglish;
}

void CCApplication::setResourceRootPath(const std::string& rootResDir)
{
    m_resourceRootPath = rootResDir;
    if (m_resourceRootPath.empty() || m_resourceRootPath.back() != '/') {
        m_resourceRootPath += '/';
    }
    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    // A copy is needed because setSearchPaths clears the list that getSearchPaths refers to before
    // reading its argument. Inserting at the front makes this root win over the existing paths.
    std::vector<std::string> paths = files->getSearchPaths();
    paths.insert(paths.begin(), m_resourceRootPath);
    files->setSearchPaths(paths);
}

void CCApplication::setStartupScriptFilename(const std::string& startupScriptFile)
{
    m_startupScriptFilename = startupScriptFile;
    std::replace(m_startupScriptFilename.begin(), m_startupScriptFilename.end(), '\\', '/');
}

const char* engine2dVersion()
{
    return "engine2d 1.0.0";
}

} // namespace engine2d
