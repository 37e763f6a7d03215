// The embedded artwork as the toolkit shows it: icons with every size their file holds,
// pictures with their twice-sized drawing for screens at a device pixel ratio of 2, and
// the tray icon under its name in the desktop's icon theme.
#pragma once

#include <QIcon>
#include <QPixmap>

#include <cstdint>
#include <span>

namespace buzzmote::x11 {

// The name the launcher gives as its Icon= and under which the install puts the icon into
// the hicolor theme: where the theme has it, a panel that asks for the icon by name
// (a StatusNotifierItem's IconName) gets the theme's drawing at the size it wants.
inline constexpr char kThemeIconName[] = "buzzmote";

// Every image of an .ico file, so that the window manager or panel gets the size it draws
// at rather than one scaled from 16 pixels. Null when nothing in it reads.
QIcon IconFromIco(std::span<const std::uint8_t> ico);

// The tray icon: the theme's icon of kThemeIconName where the theme has one, else every
// image of the embedded .ico.
QIcon TrayIcon(std::span<const std::uint8_t> ico);

// How an image file's pixels are taken.
enum class KeyColour { None, LowerLeft };

// A picture at 1x and, when `twice` reads, at twice the size as a device-pixel-ratio-2
// pixmap: the toolkit paints from the one that suits the screen. With KeyColour::LowerLeft
// every pixel of the colour of each image's lower-left pixel is made clear.
QIcon PictureIcon(std::span<const std::uint8_t> once, std::span<const std::uint8_t> twice,
                  KeyColour key = KeyColour::None);

}  // namespace buzzmote::x11
