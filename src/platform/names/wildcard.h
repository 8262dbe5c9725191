// File patterns with the wildcard rules of the program's system.
#pragma once

#include <string_view>

/// True when a code-page name matches a code-page pattern, ignoring case.
/// '?' is any one character but matches nothing at a dot or at the end; '*' is
/// any run of characters; a name without a dot behaves as if it ended in one,
/// so '*.*' matches every name, '*.' the names without an extension and 'ABC.'
/// the name 'ABC'. A pattern without wildcards matches only its own name.
bool MatchesPattern(std::string_view pattern, std::string_view name);

/// True for the two patterns that match every name without reading it, '*'
/// and '*.*' (other patterns that happen to match all, such as '**', are not
/// these).
bool MatchesEveryName(std::string_view pattern);
