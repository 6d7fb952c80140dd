// Anchor for the shared libraries, which are made of whole module archives.
