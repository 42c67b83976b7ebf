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
