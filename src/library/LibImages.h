#pragma once
// The library window's drawn images, registered under their names with ImageResource: the big message's
// icons ("lib-148-folder", "lib-148-images", "lib-148-pinned", "lib-148-notfound"), the more button
// ("lib-tool-28-more", "lib-tool-28-more-hl"), the search field's lens ("20-searchbar-lens"), the size
// toggle ("lib-20-size") and the settings button ("lib-20-settings").
namespace LibImages {

// Registers them once; later calls do nothing.
void registerAll();

} // namespace LibImages
