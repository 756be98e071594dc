/*
 * Drives the web view that shows the lesson site. The view's signals become events for the page
 * hand-over (m_handOver) and for the launch machine, and calls from page scripts arrive through a
 * ScriptBridge. awakeFromNib connects the signals, makes the bridge and brings up the first page;
 * from then on each script call runs through onCall into invokeUndefinedMethodFromWebScript, which
 * answers at once or leaves the reply to be given later through deferReply. Closing the window and
 * destroying the controller both stop the pending waits and drop the bridge. The last functions
 * derive the identifier that getGUID answers.
 */
#include "WebViewController.h"

#include "FormPost.h"

#include "WFClock.h"
#include "WFCredentialStore.h"
#include "WFFileUtils.h"
#include "WFLessonSite.h"
#include "WFPrefs.h"
#include "WFUrl.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// The key under which this application's identifier is derived from the
// machine id. Not a secret: it only keeps the identifier apart from the
// machine id and from other applications' identifiers.
const char kIdentifierKey[] = "com.velmora.VLOne/machine-identifier/1";

const char kNotFoundLine[] = " something was pressed but script wasn't found. \n";

// One launcher for the whole process, made on first use. While it is empty, launchExternalBrowser
// falls back to launchWithDesktop.
WebViewController::ExternalLauncher& externalLauncher()
{
    static WebViewController::ExternalLauncher launcher;
    return launcher;
}

// The desktop's handler of the address's scheme, through GIO (no shell).
bool launchWithDesktop(const std::string& address)
{
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
        std::printf("LaunchExternalBrowser: no application opened the address (%s)\n",
                    error ? error->message : "unknown reason");
        g_clear_error(&error);
        return false;
    }
    return true;
}

std::string lowerCase(std::string text)
{
    // std::tolower is undefined for negative values, which a plain char above 0x7F can be, so each
    // byte passes through unsigned char first.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

const char kNoSitePage[] = "<!DOCTYPE html>\n"
                           "<html><head><meta charset=\"utf-8\"><title>No lesson site</title></head>\n"
                           "<body style=\"font-family: sans-serif; margin: 3em\">\n"
                           "<h1>No lesson site is configured</h1>\n"
                           "<p>Set the lesson site's address (the setting \"LessonSiteRoot\", or the "
                           "environment variable VLONE_LESSON_SITE_ROOT) and start the application again.</p>\n"
                           "</body></html>\n";

} // namespace

const char* WebViewController::noSitePage()
{
    return kNoSitePage;
}

WebViewController::WebViewController(WebKitWebView* view) : m_webView(view)
{
    // Connected here and not in awakeFromNib, so m_webView is cleared with the window even when
    // awakeFromNib was never called.
    if (m_webView)
        g_signal_connect(m_webView, "destroy", G_CALLBACK(onViewDestroy), this);
}

WebViewController::~WebViewController()
{
    // No game starts for a controller that is gone.
    feedLaunch(LaunchMachine::Event::of(LaunchMachine::Event::Kind::Closed));
    // The launch is closed first, then the bridge goes, since its callback captures this. The
    // waits and signal handlers follow, so that none fires into a freed object. If the window was
    // closed earlier, onViewDestroy has already left m_webView null and m_quietSource 0, and those
    // two steps are skipped.
    releaseLaunch();
    m_bridge.reset();
    stopWait();
    stopGameViewWait();
    stopPaintWatch();
    if (m_quietSource != 0)
        g_source_remove(m_quietSource);
    if (m_webView)
        g_signal_handlers_disconnect_by_data(m_webView, this);
    setHostReachability(nullptr);
}

void WebViewController::setHostReachability(GNetworkMonitor* monitor)
{
    // The new monitor is referenced before the old one is released, so handing in the monitor
    // already held cannot drop its last reference. Null just releases the held one.
    if (monitor)
        g_object_ref(monitor);
    if (m_hostReachability)
        g_object_unref(m_hostReachability);
    m_hostReachability = monitor;
}

void WebViewController::setExternalLauncher(ExternalLauncher launcher)
{
    externalLauncher() = std::move(launcher);
}

std::string WebViewController::userAgent(int buildNumber)
{
    // Build 12, for example, gives "VLOne Mac 12".
    return "VLOne Mac " + std::to_string(buildNumber);
}

void WebViewController::awakeFromNib()
{
    std::printf("<WebViewController: %p> received awakeFromNib\n", static_cast<void*>(this));
    // Without a view no signal is connected and no bridge is made, so no page can call in.
    if (!m_webView)
        return;
    g_signal_connect(m_webView, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(m_webView, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(m_webView, "run-file-chooser", G_CALLBACK(onRunFileChooser), this);
    g_signal_connect(m_webView, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(m_webView, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
    // A press on the page itself: a launch left before it showed takes the
    // next one.
    g_signal_connect(m_webView, "button-press-event", G_CALLBACK(onPageInput), this);
    g_signal_connect(m_webView, "key-press-event", G_CALLBACK(onPageInput), this);
    gtk_widget_add_events(GTK_WIDGET(m_webView), GDK_TOUCH_MASK);
    g_signal_connect(m_webView, "touch-event", G_CALLBACK(onPageTouch), this);

    // Set before the first page is brought up below, so its request already carries this name.
    webkit_settings_set_user_agent(webkit_web_view_get_settings(m_webView), userAgent(getBuildNumber()).c_str());

    // The callback captures the bare controller pointer, so the bridge must not outlive the
    // controller; the destructor and onViewDestroy both reset it.
    m_bridge = std::make_unique<ScriptBridge>(m_webView, siteOrigins(), [this](ScriptCall call, ScriptReply reply) {
        onCall(std::move(call), std::move(reply));
    });

    // The switch is 0 at this point of every start: the production server.
    std::string home;
    if (homePageAddress(serverSwitch, home)) {
        // The view paints nothing before a page has committed: the
        // window's own page shows until the home page does (or says why
        // it does not), as on the way back to the lessons.
        backToLessons();
    } else {
        webkit_web_view_load_html(m_webView, noSitePage(), nullptr);
    }
}

// ---------------------------------------------------------------- loading

void WebViewController::setJSCallToloadAfterWebViewDidFinishLoad(const std::string& script)
{
    // One script waits at a time: a second call made before the first has been used replaces it.
    // The finished event of a load reports whether one is waiting.
    m_loadJSCallFirstTime = script;
    askForCall(0);
}

void WebViewController::loadJsCall(const std::string& script)
{
    // The length -1 marks a null-terminated script. No callback is given, so neither the script's
    // result nor its errors come back here.
    if (m_webView)
        webkit_web_view_evaluate_javascript(m_webView, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                            nullptr);
}

void WebViewController::loadURL(const std::string& address)
{
    // The address goes to the hand-over as an event instead of straight to the view. The flag
    // tells a plain load (false) from a post (true), as in loadURLPost.
    if (m_webView)
        handle(SiteHandOver::Event::load(address, false));
}

void WebViewController::loadURLPost(const std::string& address)
{
    if (!m_webView)
        return;
    // The origin serves only as a test here: an address that has none is turned away before the
    // hand-over hears of it.
    std::string origin;
    if (!addressOrigin(address, origin)) {
        std::printf("WebViewController loadURLPost: the address is not an http(s) address; nothing is posted\n");
        return;
    }
    handle(SiteHandOver::Event::load(address, true));
}

void WebViewController::loadNow(const std::string& address, bool post)
{
    if (!post) {
        webkit_web_view_load_uri(m_webView, address.c_str());
        return;
    }
    // The web view loads requests by address only; a page with an empty form
    // posts to the address instead (FormPost.h).
    std::string origin;
    // The target's origin becomes the base address of the form page, so the page counts as one of
    // the site it posts to. When no origin can be derived, the view keeps what it shows.
    if (addressOrigin(address, origin))
        webkit_web_view_load_html(m_webView, formPostPage(address, {}).c_str(), origin.c_str());
}

void WebViewController::reachabilityChanged(GObject* object)
{
    if (!object || !G_IS_NETWORK_MONITOR(object)) {
        std::printf("WebViewController reachabilityChanged: the notification's object is not a network monitor\n");
        return;
    }
    // The monitor's state is not read: a change in either direction loads the last address again,
    // as a plain load. Before an address is recorded nothing happens.
    if (m_lastURL)
        loadURL(*m_lastURL);
}

void WebViewController::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self)
{
    auto* controller = static_cast<WebViewController*>(self);
    // WebKit gives null when the view has no address yet, and a std::string must not be built from
    // null, so the events carry an empty address instead.
    const char* uriText = webkit_web_view_get_uri(view);
    const std::string uri = uriText ? uriText : "";
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        // A paint watched for belongs to the page before.
        controller->stopPaintWatch();
        controller->handle(SiteHandOver::Event::started(uri));
        break;
    case WEBKIT_LOAD_COMMITTED:
        controller->stopPaintWatch();
        controller->handle(SiteHandOver::Event::committed(uri));
        // The page that asked for a launch under way is gone; one whose
        // launch was left shows again.
        controller->feedLaunch(LaunchMachine::Event::of(LaunchMachine::Event::Kind::PageLoaded));
        break;
    case WEBKIT_LOAD_REDIRECTED: std::printf("Performing redirect to URL: %s\n", addressForLog(uri).c_str()); break;
    case WEBKIT_LOAD_FINISHED:
        // The event carries the state of this moment: whether a script waits for a finished page,
        // and the current home address.
        controller->handle(SiteHandOver::Event::finished(uri, controller->m_loadJSCallFirstTime.has_value(),
                                                         homeAddressNow()));
        break;
    default: break;
    }
}

gboolean WebViewController::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self)
{
    auto* controller = static_cast<WebViewController*>(self);
    // True: a page of the application's own shows, not the engine's.
    return controller->loadFailed(uri ? uri : "", error) ? TRUE : FALSE;
}

void WebViewController::onViewDestroy(GtkWidget*, gpointer self)
{
    // The controller outlives the view here, so everything that needs the view is undone first and
    // the pointer is cleared last. From then on loadURL, loadURLPost and loadJsCall do nothing,
    // because each tests m_webView.
    auto* controller = static_cast<WebViewController*>(self);
    // No game starts over a closed window.
    controller->feedLaunch(LaunchMachine::Event::of(LaunchMachine::Event::Kind::Closed));
    // Nothing happens any more; the page view goes with the window.
    controller->m_handOver.handle(SiteHandOver::Event::of(SiteHandOver::Event::Kind::WindowClosed));
    controller->stopWait();
    controller->stopGameViewWait();
    controller->stopPaintWatch();
    if (controller->m_quietSource != 0)
        g_source_remove(controller->m_quietSource);
    // Zero marks the source as gone, so the destructor does not remove the same id a second time.
    controller->m_quietSource = 0;
    controller->m_bridge.reset();
    g_signal_handlers_disconnect_by_data(controller->m_webView, controller);
    controller->m_webView = nullptr;
}

gboolean WebViewController::onRunFileChooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer)
{
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    // For a widget that sits in no window, GTK returns the topmost widget itself, which need not
    // be a window; the dialog then opens without a parent.
    GtkWindow* parent = GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
    // One file, no folders.
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), FALSE);
    // Runs a nested main loop until the user answers, so other events of the application can be
    // handled before this returns.
    const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser));
    if (response != GTK_RESPONSE_ACCEPT) {
        webkit_file_chooser_request_cancel(request);
        g_object_unref(chooser);
        // TRUE on both ways out tells WebKit that the request is handled, so it does not open its
        // own chooser. A cancelled dialog has to cancel the request too, or the page would go on
        // waiting.
        return TRUE;
    }
    std::vector<std::string> paths;
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
    for (GSList* item = names; item; item = item->next) {
        paths.emplace_back(static_cast<const char*>(item->data));
        std::printf("%s\n", paths.back().c_str());
    }
    g_slist_free_full(names, g_free);
    g_object_unref(chooser);
    // These pointers lead into the strings of paths, so they are collected only after paths has
    // stopped growing; growth could move the strings. The request takes a null-terminated array:
    // one chosen file gives its path followed by nullptr.
    std::vector<const char*> list;
    for (const std::string& path : paths)
        list.push_back(path.c_str());
    list.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, list.data());
    return TRUE;
}

// ---------------------------------------------------------------- the page's calls

void WebViewController::onCall(ScriptCall call, ScriptReply reply)
{
    // Puts this call's reply and origin where the called method can find them: deferReply takes
    // the one, passHashRefused reads the other. The outer values are kept and put back, so a call
    // that arrives while another is still running does not disturb it.
    ScriptReply* outer = std::exchange(m_currentReply, &reply);
    std::optional<std::string> outerOrigin = std::exchange(m_callerOrigin, call.origin);
    const std::optional<std::string> answer = invokeUndefinedMethodFromWebScript(call.method, call.arguments);
    m_currentReply = outer;
    m_callerOrigin = std::move(outerOrigin);
    // Nothing happens here when the method kept the reply.
    reply.answer(answer);
}

ScriptReply WebViewController::deferReply()
{
    // Empty outside a call, and also on a second request within the same call, because the first
    // one clears m_currentReply. The method that takes the reply has to answer it later.
    if (!m_currentReply)
        return ScriptReply();
    ScriptReply taken = std::move(*m_currentReply);
    m_currentReply = nullptr;
    return taken;
}

// Matches the method's name, case included, and runs it. nullopt means there is no value to give
// at this point, while an empty string is a real answer: getGUID gives "" when the machine has no
// usable id. An unknown name is logged and gets no value.
std::optional<std::string> WebViewController::invokeUndefinedMethodFromWebScript(const std::string& name,
                                                                                 const ScriptArguments& arguments)
{
    // A launch answers at once only when it does not hold the call: "busy",
    // "failed", or nothing for one that showed within the call.
    if (name == "LaunchGame" || name == "LaunchZML")
        return launchGame(arguments, name == "LaunchZML");
    if (name == "LaunchMeter")
        return launchMeter();
    if (name == "LaunchTuner")
        return startTuner();
    if (name == "LaunchCalib")
        return startSettings();
    if (name == "switchServer") {
        std::printf("switchServer was pressed\n");
        // Only stores the choice; this branch loads no page.
        serverSwitch = arguments.integer(0);
        return std::nullopt;
    }
    if (name == "getGUID") {
        std::optional<std::string> serial;
        copySerialNumber(serial);
        return serial.value_or(std::string());
    }
    if (name == "setUsername") {
        prefsSetString(L"Username", utf8ToWide(arguments.text(0)));
        return std::nullopt;
    }
    if (name == "setPassHash") {
        // The refusal comes before the save, so a refused page leaves the stored hash as it was.
        if (passHashRefused(name))
            return std::nullopt;
        WFCredentialStore::shared().save(kPassHashSecretKey, utf8ToWide(arguments.text(0)));
        return std::nullopt;
    }
    if (name == "setPurchaseUsername") {
        prefsSetString(L"PurchaseUser", utf8ToWide(arguments.text(0)));
        return std::nullopt;
    }
    if (name == "getUsername" || name == "getPassHash" || name == "getPurchaseUsername") {
        std::wstring value;
        if (name == "getUsername")
            prefsGetString(L"Username", value);
        else if (name == "getPassHash") {
            // When refused, value stays empty and the page gets an empty string.
            if (!passHashRefused(name))
                WFCredentialStore::shared().load(kPassHashSecretKey, value);
        } else
            prefsGetString(L"PurchaseUser", value);
        return wideToUtf8(value);
    }
    if (name == "LaunchExternalBrowser") {
        launchExternalBrowser(arguments.text(0));
        return std::nullopt;
    }
    if (name == "RemoveLocalFiles") {
        removeLocalFiles(arguments.integer(0));
        return std::nullopt;
    }
    std::printf("%s", kNotFoundLine);
    return std::nullopt;
}

bool WebViewController::passHashRefused(const std::string& name) const
{
    // No origin at all means the method was not reached through onCall, so no page is asking and
    // nothing is refused. An origin that is present, even an empty one, has to pass
    // passHashMayGoTo.
    if (!m_callerOrigin || passHashMayGoTo(*m_callerOrigin))
        return false;
    std::printf("%s: refused for a page of %s: the password hash goes only to https pages and loopback (%s)\n",
                name.c_str(), m_callerOrigin->empty() ? "no origin" : printableForLog(*m_callerOrigin).c_str(),
                name == "getPassHash" ? "answered as if none is stored" : "nothing is stored");
    return true;
}

void WebViewController::launchExternalBrowser(const std::string& address)
{
    // Only web and mail addresses leave the application; a page's file:,
    // smb: or application-specific address could run or open anything.
    // The scheme, lower case (GLib keeps the string).
    const char* scheme = g_uri_peek_scheme(address.c_str());
    const std::string kind = scheme ? scheme : "";
    bool allowed = kind == "http" || kind == "https" || kind == "mailto";
    // A valid address holds no blank and no control character.
    allowed = allowed && std::none_of(address.begin(), address.end(), [](unsigned char c) {
                  return c <= 0x20 || c == 0x7F;
              });
    if (allowed) {
        GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
        allowed = uri != nullptr;
        // A mailto address names no host, so it only has to parse. A web address must also have a
        // host that is not empty. The host text belongs to uri, which is why uri is released only
        // after the test.
        if (uri && kind != "mailto") {
            const char* host = g_uri_get_host(uri);
            allowed = host && *host;
        }
        if (uri)
            g_uri_unref(uri);
    }
    if (!allowed) {
        // Tells the two refusals apart: an allowed scheme here means the address itself failed a
        // check. The address is left out of the log in both cases.
        if (kind == "http" || kind == "https" || kind == "mailto")
            std::printf("LaunchExternalBrowser: refused an address that is not valid\n");
        else
            std::printf("LaunchExternalBrowser: refused a \"%s\" address; only http, https and mailto addresses "
                        "are opened\n",
                        kind.empty() ? "(no scheme)" : printableForLog(kind).c_str());
        return;
    }
    // A launcher set through setExternalLauncher replaces the desktop's handler, and it sees only
    // addresses that passed the checks above.
    if (externalLauncher())
        externalLauncher()(address);
    else
        launchWithDesktop(address);
}

// Shows offline.html from the download folder in the web view; the call's argument is not read and
// no file is changed.
void WebViewController::removeLocalFiles(int)
{
    std::printf("rlf RemoveLocalFiles was pressed \n");
    std::string folder;
    if (!narrowPath(getDownloadFolderPath(), folder))
        return;
    // Plain joining, so the folder's text has to end with a slash.
    const std::string path = folder + "offline.html";
    // Escapes what an address cannot hold, a blank becoming %20 for instance. GLib returns null
    // for a path that is not absolute; then nothing is loaded, and g_free accepts the null.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri)
        loadURL(uri);
    g_free(uri);
}

// ---------------------------------------------------------------- the machine's identifier

void copySerialNumberFrom(const std::string& machineIdPath, std::optional<std::string>& serial)
{
    // Cleared first, so every early return below leaves the caller with no identifier instead of
    // an old one.
    serial.reset();
    std::ifstream in(machineIdPath, std::ios::binary);
    if (!in)
        return;
    // At most 63 bytes are read and the last stays 0. The usual file has 33, which are 32 digits
    // and a newline; the loop below strips the newline and leaves 32.
    char text[64] = {};
    in.read(text, sizeof text - 1);
    std::string id(text, static_cast<size_t>(in.gcount()));
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' '))
        id.pop_back();
    // Anything but exactly 32 hexadecimal digits counts as no id, so an empty or half-written file
    // does not yield an identifier that other machines could share.
    if (id.size() != 32 || !std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isxdigit(c); }))
        return;
    // The digest depends on each byte, so both spellings of the same digits must become one before
    // it is computed.
    id = lowerCase(id);
    // The key's length leaves out its terminating null; the -1 lets GLib measure the id. Changing
    // the key, its length or the id's case would change the identifier of every machine.
    gchar* digest = g_compute_hmac_for_string(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(kIdentifierKey),
                                              sizeof kIdentifierKey - 1, id.c_str(), -1);
    if (!digest)
        return;
    // A SHA-256 digest is 64 hexadecimal digits; the first 32, or 128 bits, are kept.
    std::string hex(digest, 32);
    g_free(digest);
    std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // Cuts the 32 digits into groups of 8, 4, 4, 4 and 12, starting at 0, 8, 12, 16 and 20. With
    // the four hyphens the result is 36 characters long.
    serial = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
             hex.substr(20, 12);
}

void copySerialNumber(std::optional<std::string>& serial)
{
    // The id that systemd keeps for the installation. If it cannot be read, serial ends up empty.
    copySerialNumberFrom("/etc/machine-id", serial);
}

std::string newStringFromWide(const std::wstring& text)
{
    return wideToUtf8(text);
}
