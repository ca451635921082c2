// Placeholder until the login handler lands.
