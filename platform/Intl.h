// gettext for the program's texts: the German texts are the message ids and the defaults.
// They are looked up in the program's domain by name, and the process's default domain is
// never set: GLib leaves the toolkit's own texts (stock buttons, question boxes) untranslated
// once the default domain is one without a catalogue for the language, as the program's
// domain is under German.
#pragma once
#include <libintl.h>

inline constexpr const char* kTextDomain = "Kelvaron";

#ifndef _
#define _(s) dgettext(kTextDomain, s)
#endif
#ifndef N_
#define N_(s) (s)
#endif

// A text that holds a number, in the forms a language needs for it (German: one and many).
// NP_ only marks the pair for the template; TextForCount gives the catalogue's form for the
// number, or the German pair's.
struct PluralText {
    const char* One;
    const char* Many;
};
#define NP_(one, many) (PluralText{one, many})
inline const char* TextForCount(const PluralText& text, unsigned long n)
{
    return dngettext(kTextDomain, text.One, text.Many, n);
}
