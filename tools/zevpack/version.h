#pragma once
// The kit's version: the installer release it packs for. packaging.cmake reads it from here for
// the Debian package, so the two never differ.
inline constexpr const char* KitVersion = "2.10";
