#include "Platform/Desktop/X11/LayoutLanguages.h"

#include <unicode/locid.h>
#include <unicode/uloc.h>
#include <xkbcommon/xkbregistry.h>

#include <map>

namespace platform::x11 {

namespace {

using Registry = std::map<std::pair<std::string, std::string>, std::vector<std::string>>;

const Registry& registry() {
  static const Registry layouts = [] {
    Registry result;
    rxkb_context* context = rxkb_context_new(RXKB_CONTEXT_NO_FLAGS);
    if (!context) return result;
    if (rxkb_context_parse_default_ruleset(context)) {
      for (rxkb_layout* layout = rxkb_layout_first(context); layout; layout = rxkb_layout_next(layout)) {
        const char* variant = rxkb_layout_get_variant(layout);
        std::vector<std::string>& codes = result[{rxkb_layout_get_name(layout), variant ? variant : ""}];
        for (rxkb_iso639_code* code = rxkb_layout_get_iso639_first(layout); code;
             code = rxkb_iso639_code_next(code))
          codes.push_back(shortLanguageCode(rxkb_iso639_code_get_code(code)));
      }
    }
    rxkb_context_unref(context);
    return result;
  }();
  return layouts;
}

} // namespace

std::string shortLanguageCode(const std::string& code) {
  if (code.size() != 3) return code;
  // ICU lists the two-letter codes and knows the three-letter code of each.
  static const std::map<std::string, std::string> shortCodes = [] {
    std::map<std::string, std::string> result;
    for (const char* const* languages = icu::Locale::getISOLanguages(); *languages; ++languages) {
      icu::Locale locale(*languages);
      const char* longCode = locale.getISO3Language();
      if (longCode && *longCode) result.emplace(longCode, *languages);
    }
    // Bibliographic variants the registry may use.
    for (auto [bibliographic, terminology] : {std::pair{"ger", "deu"},
                                              {"fre", "fra"},
                                              {"dut", "nld"},
                                              {"cze", "ces"},
                                              {"gre", "ell"},
                                              {"chi", "zho"}}) {
      auto it = result.find(terminology);
      if (it != result.end()) result.emplace(bibliographic, it->second);
    }
    return result;
  }();
  auto it = shortCodes.find(code);
  return it == shortCodes.end() ? code : it->second;
}

std::vector<std::string> layoutLanguages(const std::string& layout, const std::string& variant) {
  const Registry& layouts = registry();
  auto it = layouts.find({layout, variant});
  // A variant the registry does not list types the languages of its layout.
  if (it == layouts.end() && !variant.empty()) it = layouts.find({layout, ""});
  return it == layouts.end() ? std::vector<std::string>{} : it->second;
}

} // namespace platform::x11
