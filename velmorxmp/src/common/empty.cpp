// Placeholder so that a part with no sources yet still forms an object library.
