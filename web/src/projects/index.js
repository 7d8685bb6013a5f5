// Registers this folder's views and actions with the shell.
import './project-views.js';
import './task-views.js';
import './time-views.js';
