// Registers the dashboard with the shell; once it exists the page starts on it.
import './dashboard-view.js';
