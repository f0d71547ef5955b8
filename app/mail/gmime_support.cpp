#include "mail/gmime_support.h"

#include <mutex>

namespace gmime {

namespace {
std::once_flag initOnce;
GMimeParserOptions *options = nullptr;
} // namespace

void ensureInit()
{
    std::call_once(initOnce, [] {
        g_mime_init();
        options = g_mime_parser_options_new();
        g_mime_parser_options_set_address_compliance_mode(options, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_parameter_compliance_mode(options, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_rfc2047_compliance_mode(options, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_allow_addresses_without_domain(options, TRUE);
        // Undeclared 8-bit text in headers is most often UTF-8, else the Turkish Windows code page.
        const char *fallback[] = {"UTF-8", "windows-1254", nullptr};
        g_mime_parser_options_set_fallback_charsets(options, fallback);
    });
}

GMimeParserOptions *parserOptions()
{
    ensureInit();
    return options;
}

} // namespace gmime
