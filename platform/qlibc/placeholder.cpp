// Placeholder until the library's sources land; delete it then.
