// Registers the import view and its actions with the shell.
import './view.js';
