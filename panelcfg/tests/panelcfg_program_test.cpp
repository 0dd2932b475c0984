// The panelcfg program as a process: filled in with the program frame.
