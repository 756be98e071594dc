// The engine's application: the application delegate derives from
// CCApplication, whose run() tells it that the engine may start and then
// starts the main-loop timer (CCDirectorCaller). Main thread only.
#pragma once

#include <string>

namespace engine2d {

enum ccLanguageType {
    kLanguageEnglish = 0,
    kLanguageChinese,
    kLanguageFrench,
    kLanguageItalian,
    kLanguageGerman,
    kLanguageSpanish,
    kLanguageDutch,
    kLanguageRussian,
    kLanguageKorean,
    kLanguageJapanese,
    kLanguageHungarian,
    kLanguagePortuguese,
    kLanguageArabic,
};

class CCApplicationProtocol {
public:
    virtual ~CCApplicationProtocol() = default;
    // True when the engine may start.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    virtual void setAnimationInterval(double interval) = 0;
    virtual int getCurrentLanguage() = 0;
    virtual int getTargetPlatform() = 0;
};

class CCApplication : public CCApplicationProtocol {
public:
    // The code of this platform.
    static constexpr int kTargetPlatform = 2;

    // The new object becomes the shared application.
    CCApplication();
    ~CCApplication() override;

    // The application constructed last, or null; never creates one.
    static CCApplication* sharedApplication();

    // Lets the delegate start the engine; when it agrees, starts the main
    // loop. Returns 0.
    int run();

    void setAnimationInterval(double interval) override;
    // The first preferred language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG);
    // English for any language not listed.
    int getCurrentLanguage() override;
    int getTargetPlatform() override { return kTargetPlatform; }

    // Stores the path with a final '/' and puts it first in the search paths.
    void setResourceRootPath(const std::string& rootResDir);
    const std::string& getResourceRootPath() const { return m_resourceRootPath; }
    // Stores the name with every '\' replaced by '/'.
    void setStartupScriptFilename(const std::string& startupScriptFile);
    const std::string& getStartupScriptFilename() const { return m_startupScriptFilename; }

    // The language code of a locale name such as "pt_BR.UTF-8" or "pt-BR".
    static int languageOfLocale(const char* locale);

private:
    std::string m_resourceRootPath;
    std::string m_startupScriptFilename;
};

// The engine's version text.
const char* engine2dVersion();

} // namespace engine2d
