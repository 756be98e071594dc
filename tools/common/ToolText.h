#pragma once
// Small text helpers shared by the developer tools that read CSV files: a
// field trimmed of blanks, and whole-field numbers (the entire text must be
// the number; no trailing characters, no overflow, finite values only).

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace tooltext {

inline std::string trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

inline bool parseDouble(const std::string& s, double& v)
{
    char* end = nullptr;
    errno = 0;
    v = std::strtod(s.c_str(), &end);
    return end != s.c_str() && *end == '\0' && errno == 0 && std::isfinite(v);
}

// An integer within [-limit, limit].
inline bool parseInt(const std::string& s, int& v, long limit = 1000000)
{
    char* end = nullptr;
    errno = 0;
    const long l = std::strtol(s.c_str(), &end, 10);
    if (end == s.c_str() || *end != '\0' || errno != 0 || l < -limit || l > limit)
        return false;
    v = static_cast<int>(l);
    return true;
}

// The comma-separated fields of a line, each trimmed.
inline std::vector<std::string> splitFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, ','))
        fields.push_back(trim(field));
    return fields;
}

}  // namespace tooltext
