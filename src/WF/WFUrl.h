#pragma once
// Small helpers for the web addresses the application sends requests to:
// percent-encoding of query values, a strict reader of http and https
// addresses, the loopback test, and the form of an address that may be
// printed (secrets left out).
//
// Pure functions: no I/O, safe on any thread.

#include <string>

// Encodes every byte except the unreserved characters A-Z a-z 0-9 - . _ ~
// as "%XX" (upper-case hexadecimal), so a value can never add or change a
// query parameter, whatever it holds.
std::string percentEncode(const std::string& value);
// Wide text as UTF-8, then percent-encoded.
std::string percentEncode(const std::wstring& value);
// The reverse: "%XX" becomes the byte; "+" stays "+". False when a '%' is
// not followed by two hexadecimal digits (out untouched).
bool percentDecode(const std::string& text, std::string& out);

// An address held as wide text, as the bytes handed to the transfer: printable
// ASCII stays as it is, anything else (blanks, control characters, letters
// beyond ASCII) is written as UTF-8 and percent-encoded, as browsers do.
std::string addressFromWide(const std::wstring& address);

// Wide text (one character per code point) as UTF-8; characters that are
// not code points become U+FFFD.
std::string wideToUtf8(const std::wstring& text);
// UTF-8 as wide text; a malformed sequence becomes U+FFFD.
std::wstring utf8ToWide(const std::string& text);

// The parts of an http or https address.
struct WFUrlParts {
    std::string scheme;  // "http" or "https", lower case
    std::string host;    // name or IPv4 address, lower case; IPv6 without brackets
    int port = 0;        // 0 when none is given
    std::string path;    // from the first '/' up to '?' or '#'; "/" when absent
    std::string query;   // after '?', without it, up to '#'
};

// Reads "scheme://host[:port][/path][?query][#fragment]" with the scheme
// http or https (any case). Refuses (false, with a reason in *error when
// given) other schemes, user information ("user@host"), an empty or
// malformed host, a port outside 1..65535, and any byte that is a control
// character, a blank or above 126.
bool parseHttpUrl(const std::string& address, WFUrlParts& parts, std::string* error = nullptr);

// "scheme://host[:port]" of the parts as a browser writes an origin: the
// host in brackets when it is IPv6, the port only when given and not the
// scheme's default (80, 443).
std::string originOfParts(const WFUrlParts& parts);

// "localhost", "*.localhost", 127.0.0.0/8 and ::1.
bool isLoopbackHost(const std::string& host);

// True for an https address, and for an http address to a loopback host.
// Requests that carry an account's password hash may go only to these.
bool isSecureOrLoopback(const std::string& address);

// True when the address's query holds a parameter of that name (exact,
// case-insensitive), e.g. "passwordhash".
bool queryHasKey(const std::string& address, const std::string& key);

// The address as it may be printed: the value of every query parameter
// named "passwordhash" (any case) is replaced by "(hidden)".
std::string addressForLog(const std::string& address);
std::wstring addressForLog(const std::wstring& address);
