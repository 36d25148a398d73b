<?php
// The store that writes the sign-up script's data files.
