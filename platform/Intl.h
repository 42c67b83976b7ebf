// gettext for the program's texts: the German texts are the message ids and the defaults.
#pragma once
#include <libintl.h>

#ifndef _
#define _(s) gettext(s)
#endif
#ifndef N_
#define N_(s) (s)
#endif
