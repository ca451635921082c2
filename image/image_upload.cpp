// Placeholder until the image handler lands.
