// Feeds arbitrary bytes to the decoder of the page's calls: the first line is
// the request's path (the percent-encoded method name), the rest the body
// (the JSON arguments). Every argument of a decoded call is read as a text and
// as an integer, as the methods do; a text must be UTF-8 that survives the
// answer's encoding and decodes back unchanged. The sanitizers catch any read
// or write outside a buffer.

#include "ScriptCall.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The text written as the only argument of a call reads back the same.
void checkRoundTrip(const std::string& text)
{
    ScriptCall again;
    if (!decodeScriptCall("m", "[" + jsonString(text) + "]", again) || again.arguments.count() != 1 ||
        again.arguments.text(0) != text)
        std::abort();
    const std::string answer = encodeScriptAnswer(text);
    if (answer.compare(0, 9, "{\"value\":") != 0 || answer.back() != '}')
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t line = input.find('\n');
    const std::string_view path = line == std::string_view::npos ? input : input.substr(0, line);
    const std::string_view body = line == std::string_view::npos ? std::string_view() : input.substr(line + 1);

    ScriptCall call;
    std::string error;
    if (!decodeScriptCall(path, body, call, &error)) {
        if (error.empty() || !call.method.empty())
            std::abort();
        return 0;
    }
    if (call.method.empty() || call.arguments.count() > 256)
        std::abort();
    checkRoundTrip(call.method);
    for (int i = -1; i <= call.arguments.count(); ++i) {
        const std::string text = call.arguments.text(i);
        const int integer = call.arguments.integer(i);
        const ScriptValue* value = call.arguments.at(i);
        if ((i < 0 || i >= call.arguments.count()) && (value || !text.empty() || integer != 0))
            std::abort();
        if (value && value->kind == ScriptValue::Kind::String && integer != leadingInteger(text))
            std::abort();
        checkRoundTrip(text);
    }
    return 0;
}
