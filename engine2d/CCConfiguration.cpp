#include "CCConfiguration.h"

namespace engine2d {

namespace {
CCConfiguration* s_sharedConfiguration = nullptr;
} // namespace

CCConfiguration* CCConfiguration::sharedConfiguration()
{
    if (!s_sharedConfiguration) {
        s_sharedConfiguration = new CCConfiguration();
    }
    return s_sharedConfiguration;
}

void CCConfiguration::purgeConfiguration()
{
    if (s_sharedConfiguration) {
        s_sharedConfiguration->release();
        s_sharedConfiguration = nullptr;
    }
}

double CCConfiguration::getNumber(const char*, double defaultValue) const
{
    return defaultValue;
}

bool CCConfiguration::getBool(const char*, bool defaultValue) const
{
    return defaultValue;
}

const char* CCConfiguration::getCString(const char*, const char* defaultValue) const
{
    return defaultValue;
}

} // namespace engine2d
