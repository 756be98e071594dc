#pragma once
// A call of the page's script object "stonebright" as it reaches the
// application: the method's name and its arguments. The page's user script
// sends the name percent-encoded in the request's path and the arguments as
// a JSON array (JSON.stringify of the call's arguments) in its body; the
// answer goes back as a small JSON object.
//
// The method reads each argument as the kind it expects, whatever the page
// passed:
// - a text: a string as it is, a number as its decimal text (as the page's
//   script wrote it), anything else (null, true, an array, a missing
//   argument) as "";
// - an integer: a number truncated toward zero (clamped to the int range),
//   a string's leading integer (blanks skipped, an optional sign, digits;
//   clamped), 0 for anything else.
//
// Pure code: no I/O, no platform calls; safe on any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One argument as the page passed it.
struct ScriptValue {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    // String: its UTF-8 text. Number: its text as written.
    std::string text;
    // Number: its value. Boolean: 1 or 0.
    double number = 0;
};

class ScriptArguments {
public:
    ScriptArguments() = default;
    explicit ScriptArguments(std::vector<ScriptValue> values) : m_values(std::move(values)) {}

    int count() const { return static_cast<int>(m_values.size()); }
    // The argument at the index, or null when the call has none there.
    const ScriptValue* at(int index) const;
    // Argument `index` read as a text (UTF-8) or as an integer, as above.
    std::string text(int index) const;
    int integer(int index) const;

private:
    std::vector<ScriptValue> m_values;
};

struct ScriptCall {
    std::string method;
    ScriptArguments arguments;
    // The calling frame's origin, set by the bridge for a page's call; empty
    // for a call read otherwise.
    std::string origin;
};

// Reads a call: `encodedMethod` is the percent-encoded method name (the
// request's path without its leading '/'), `body` the JSON array of the
// arguments (an empty body is a call without arguments). False, with the
// reason in *error, when the name is empty, badly escaped or not UTF-8, or
// the body is not one JSON array (malformed JSON, nesting deeper than 64,
// text that is not UTF-8, more than 256 arguments, bytes after the array).
bool decodeScriptCall(std::string_view encodedMethod, std::string_view body, ScriptCall& call,
                      std::string* error = nullptr);

// The leading integer of a text, as above.
int leadingInteger(std::string_view text);
// A number truncated toward zero into the int range.
int truncatedInteger(double value);

// The answer's body: {"value":"..."} for a text, {} for none.
std::string encodeScriptAnswer(const std::optional<std::string>& value);
// A JSON string literal of UTF-8 text (a malformed byte becomes U+FFFD).
std::string jsonString(std::string_view utf8);
