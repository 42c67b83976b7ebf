// The toolkit's marks at the screen's density: themes give the check boxes' and radio
// buttons' indicators and the trees' expanders in pixels for 96 pixels per inch, where
// the text beside them grows with the density.
#pragma once

// Scales the theme's sizes of those marks by DesignScale() for every window made from now
// on and those there; called again at another density, it scales from the theme's own.
void ScaleMarksToDensity();
