// application/x-www-form-urlencoded name/value pairs, and appending a pair to a URL's query.
//
// https://url.spec.whatwg.org/#application/x-www-form-urlencoded
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/url.h"

namespace base::form_urlencoded {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Splits at "&" (empty pieces skipped), then at the first "="; "+" reads as a space, then
// percent-decodes; bytes that are not valid UTF-8 become U+FFFD.
Pairs parse(std::string_view input);

// Joins the pairs as "name=value" with "&", each encoded with the form-urlencoded set and
// spaces as "+".
std::string serialize(const Pairs& pairs);

// Appends "key=value" to the URL's query: after "?" when there is no query, after "&" when the
// query is not empty, directly when it is empty. The fragment stays at the end.
void append_query_pair(Url& url, std::string_view key, std::string_view value);

}  // namespace base::form_urlencoded
