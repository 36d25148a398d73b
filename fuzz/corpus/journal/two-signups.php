<?php exit; ?>
{"time":"2026-12-12T14:05:09Z","fname":"Ann","email":"ann@example.com","choice":"","page":"https://example.com/thanks.html","mailed":true}
{"time":"2026-12-12T14:06:00Z","fname":"=cmd","email":"b,c@example.com","choice":"2","page":"x\"y","mailed":false}
not json
