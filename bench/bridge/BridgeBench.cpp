// bridge_bench: the round trip of one call of the page on "stonebright"
// (the user script's object, the synchronous request, the origin checks,
// the call's decoding, the method, the answer) against a bare synchronous
// request to the same custom scheme answered at once, both from a page of
// the fake lesson site. Each benchmark iteration is a loop of 200 calls that
// the page times itself. Needs a display: run it through bridge.sh.
#include "ScriptBridge.h"
#include "WebViewController.h"

#include "FakeLessonSite.h"
#include "WFPrefs.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int kCallsPerIteration = 200;

WebKitWebView* s_bridgeView = nullptr;
WebKitWebView* s_bareView = nullptr;

gboolean wake(gpointer)
{
    return G_SOURCE_CONTINUE;
}

// Runs the main loop until the condition holds (30 s at most).
template <typename Condition>
bool pumpUntil(Condition condition)
{
    const guint ticker = g_timeout_add(5, &wake, nullptr);
    const gint64 end = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (!condition() && g_get_monotonic_time() < end)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(ticker);
    return condition();
}

// The number the script in the page evaluates to, or -1.
double evaluateNumber(WebKitWebView* view, const std::string& script)
{
    struct Result {
        bool done = false;
        double value = -1;
    };
    auto result = std::make_shared<Result>();
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* object, GAsyncResult* async, gpointer data) {
            auto* out = static_cast<std::shared_ptr<Result>*>(data);
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), async, nullptr);
            if (value && jsc_value_is_number(value))
                (*out)->value = jsc_value_to_double(value);
            if (value)
                g_object_unref(value);
            (*out)->done = true;
            delete out;
        },
        new std::shared_ptr<Result>(result));
    pumpUntil([&] { return result->done; });
    return result->value;
}

std::string timedLoop(const std::string& call)
{
    return "(function () { var t = performance.now(); for (var i = 0; i < " + std::to_string(kCallsPerIteration) +
           "; ++i) " + call + "; return performance.now() - t; })()";
}

// Each iteration is one loop of calls timed by the page; the iteration's
// time is the loop's, and "us_per_call" the mean time of one call.
void runLoop(benchmark::State& state, WebKitWebView* view, const std::string& call)
{
    const std::string script = timedLoop(call);
    double totalMs = 0;
    for (auto _ : state) {
        const double ms = evaluateNumber(view, script);
        if (ms < 0) {
            state.SkipWithError("the page's loop failed");
            return;
        }
        totalMs += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
    state.counters["us_per_call"] =
        benchmark::Counter(totalMs * 1000.0 / kCallsPerIteration, benchmark::Counter::kAvgIterations);
}

const char kBridgeCall[] = "window.stonebright.getUsername()";
const char kBareRequest[] =
    "(function () { var r = new XMLHttpRequest(); r.open('POST', 'stonebright://call/ping', false); "
    "r.setRequestHeader('Content-Type', 'text/plain;charset=UTF-8'); r.send('[]'); "
    "return r.responseText; })()";

void BM_BridgeCall(benchmark::State& state)
{
    runLoop(state, s_bridgeView, kBridgeCall);
}

void BM_BareSchemeRequest(benchmark::State& state)
{
    runLoop(state, s_bareView, kBareRequest);
}

// The bare handler: answers every request at once with an empty answer.
void answerBare(WebKitURISchemeRequest* request, gpointer)
{
    static const char body[] = "{}";
    GInputStream* stream = g_memory_input_stream_new_from_data(body, 2, nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, 2);
    webkit_uri_scheme_response_set_content_type(response, "application/json; charset=utf-8");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

WebKitWebView* addView(GtkWidget* box, WebKitWebContext* context)
{
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    gtk_widget_set_size_request(view, 400, 300);
    gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);
    return WEBKIT_WEB_VIEW(view);
}

bool loaded(WebKitWebView* view, const std::string& address)
{
    return pumpUntil([&] {
        const char* uri = webkit_web_view_get_uri(view);
        return !webkit_web_view_is_loading(view) && uri && address == uri;
    });
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "bridge_bench: no display (run it through bench/bridge/bridge.sh)\n");
        return 1;
    }
    char folder[] = "/tmp/vlone-bridge-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string scratch = folder;
    setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (scratch + "/cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
    vltest::FakeLessonSite site;
    std::string error;
    if (!site.start({.folder = scratch + "/site"}, &error)) {
        std::fprintf(stderr, "bridge_bench: %s\n", error.c_str());
        return 1;
    }
    setenv("VLONE_LESSON_SITE_ROOT", site.root().c_str(), 1);
    prefsSetString(L"Username", L"bench-user");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    // Each view has a web context (and so a web process) of its own.
    WebKitWebContext* bridgeContext = webkit_web_context_new();
    WebKitWebContext* bareContext = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(bareContext, ScriptBridge::kScheme, &answerBare, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(bareContext),
                                                          ScriptBridge::kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(
        webkit_web_context_get_security_manager(bareContext), ScriptBridge::kScheme);
    s_bridgeView = addView(box, bridgeContext);
    s_bareView = addView(box, bareContext);
    gtk_widget_show_all(window);

    // The application's controller over the first view loads the home page.
    auto controller = std::make_unique<WebViewController>(s_bridgeView);
    controller->awakeFromNib();
    const std::string home = site.root() + "vlone/";
    webkit_web_view_load_uri(s_bareView, home.c_str());
    if (!loaded(s_bridgeView, home) || !loaded(s_bareView, home)) {
        std::fprintf(stderr, "bridge_bench: the home page did not load\n");
        return 1;
    }
    if (evaluateNumber(s_bridgeView, "window.stonebright.getUsername() === 'bench-user' ? 1 : 0") != 1) {
        std::fprintf(stderr, "bridge_bench: the bridge did not answer\n");
        return 1;
    }

    // The first loops of a web process run slower (its script engine and
    // the scheme's path warm up): a few unmeasured loops on each view first,
    // so neither benchmark pays for that.
    for (int i = 0; i < 5; ++i) {
        if (evaluateNumber(s_bareView, timedLoop(kBareRequest)) < 0 ||
            evaluateNumber(s_bridgeView, timedLoop(kBridgeCall)) < 0) {
            std::fprintf(stderr, "bridge_bench: the page's loop failed\n");
            return 1;
        }
    }

    benchmark::RegisterBenchmark("BM_BareSchemeRequest", &BM_BareSchemeRequest)->UseManualTime()->MinTime(2.0);
    benchmark::RegisterBenchmark("BM_BridgeCall/getUsername", &BM_BridgeCall)->UseManualTime()->MinTime(2.0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    controller.reset();
    gtk_widget_destroy(window);
    g_object_unref(bridgeContext);
    g_object_unref(bareContext);
    site.stop();
    std::filesystem::remove_all(scratch);
    return 0;
}
