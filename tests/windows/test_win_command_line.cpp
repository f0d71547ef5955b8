// The host's arguments: split by the system's rules, converted to UTF-8 with invalid text dropped.
#include "check.h"
#include "command_line.h"

// Checks how utf8Arguments turns a whole wide command line into UTF-8 arguments and how
// startsHidden reads such a list. The program name is left out of the result, while an empty
// quoted argument keeps its place. The exit code is that of check::runAll: 0 when no CHECK failed,
// otherwise 1.
int main()
{
    using Args = std::vector<std::string>;
    return check::runAll({
        {"split and converted", [] {
             struct Row { const wchar_t *line; Args arguments; };
             const Row rows[] = {
                 {L"tolvi_mail.exe", {}},
                 {L"\"C:\\Program Files\\Tolvi\\tolvi_mail.exe\" --hidden", {"--hidden"}},
                 {L"tolvi_mail.exe \"\" b", {"", "b"}},
                 {L"tolvi_mail.exe \"iki kelime\" \x011f\x00fc\x015f", {"iki kelime", "\xc4\x9f\xc3\xbc\xc5\x9f"}},
                 // An unpaired surrogate empties its argument, which keeps its place.
                 {L"tolvi_mail.exe a \xd800x c", {"a", "", "c"}},
                 {L"tolvi_mail.exe \xd83d\xde00", {"\xf0\x9f\x98\x80"}},
             };
             for (const Row &r : rows)
                 CHECK(utf8Arguments(r.line) == r.arguments);
         }},
        {"long argument cut at 32767 units", [] {
             // The leading x stands for the program name, so the 40000 letters are the single
             // argument, and 32767 of them come back.
             const std::wstring line = L"x " + std::wstring(40000, L'a');
             const Args arguments = utf8Arguments(line.c_str());
             CHECK(arguments.size() == 1 && arguments[0].size() == 32767);
         }},
        {"hidden only as a whole argument", [] {
             CHECK(startsHidden({"a", "--hidden"}));
             CHECK(!startsHidden({"--hidden-not"}));
             CHECK(!startsHidden({"x--hidden"}));
             CHECK(!startsHidden({}));
         }},
    });
}
