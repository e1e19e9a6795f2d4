<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en">
<context>
    <name>zelto</name>
    <message>
        <source>ZELTO Player</source>
        <translation>ZELTO Player</translation>
    </message>
    <message>
        <source>Refresh all</source>
        <translation>Tout actualiser</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Actualiser</translation>
    </message>
    <message>
        <source>Playlists</source>
        <translation>Listes de lecture</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>Add playlist</source>
        <translation>Ajouter une liste</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Rechercher</translation>
    </message>
    <message>
        <source>LIVE TV</source>
        <translation>TV EN DIRECT</translation>
    </message>
    <message>
        <source>MOVIES</source>
        <translation>FILMS</translation>
    </message>
    <message>
        <source>SERIES</source>
        <translation>SÉRIES</translation>
    </message>
    <message>
        <source>LIVE WITH EPG</source>
        <translation>DIRECT AVEC EPG</translation>
    </message>
    <message>
        <source>TV GUIDE</source>
        <translation>GUIDE TV</translation>
    </message>
    <message>
        <source>CATCH UP</source>
        <translation>REPLAY</translation>
    </message>
    <message>
        <source>MULTISCREEN</source>
        <translation>MULTI-ÉCRAN</translation>
    </message>
    <message>
        <source>FAVORITES</source>
        <translation>FAVORIS</translation>
    </message>
    <message>
        <source>CONTINUE WATCHING</source>
        <translation>CONTINUER À REGARDER</translation>
    </message>
    <message>
        <source>SEARCH</source>
        <translation>RECHERCHER</translation>
    </message>
    <message>
        <source>Live TV</source>
        <translation>TV en direct</translation>
    </message>
    <message>
        <source>Movies</source>
        <translation>Films</translation>
    </message>
    <message>
        <source>Series</source>
        <translation>Séries</translation>
    </message>
    <message>
        <source>Live with EPG</source>
        <translation>Direct avec EPG</translation>
    </message>
    <message>
        <source>Catch up</source>
        <translation>Replay</translation>
    </message>
    <message>
        <source>Multiscreen</source>
        <translation>Multi-écran</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>Favoris</translation>
    </message>
    <message>
        <source>Continue watching</source>
        <translation>Continuer à regarder</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Accueil</translation>
    </message>
    <message>
        <source>Live</source>
        <translation>Direct</translation>
    </message>
    <message>
        <source>Categories</source>
        <translation>Catégories</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Tout</translation>
    </message>
    <message>
        <source>TV guide</source>
        <translation>Guide TV</translation>
    </message>
    <message>
        <source>TV guide grid</source>
        <translation>Grille des programmes</translation>
    </message>
    <message>
        <source>TV guide / catch-up</source>
        <translation>Guide TV / replay</translation>
    </message>
    <message>
        <source>Order by number</source>
        <translation>Trier par numéro</translation>
    </message>
    <message>
        <source>Name A-Z</source>
        <translation>Nom A-Z</translation>
    </message>
    <message>
        <source>Name Z-A</source>
        <translation>Nom Z-A</translation>
    </message>
    <message>
        <source>Top rated</source>
        <translation>Les mieux notés</translation>
    </message>
    <message>
        <source>Recently added</source>
        <translation>Ajoutés récemment</translation>
    </message>
    <message>
        <source>Remove from Continue watching</source>
        <translation>Retirer de « Continuer à regarder »</translation>
    </message>
    <message>
        <source>RETRY</source>
        <translation>RÉESSAYER</translation>
    </message>
    <message>
        <source>TRY AGAIN</source>
        <translation>RÉESSAYER</translation>
    </message>
    <message>
        <source>No guide available for this channel</source>
        <translation>Aucun guide disponible pour cette chaîne</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>En cours</translation>
    </message>
    <message>
        <source>NOW</source>
        <translation>EN COURS</translation>
    </message>
    <message>
        <source>Watch Live</source>
        <translation>Regarder en direct</translation>
    </message>
    <message>
        <source>WATCH LIVE</source>
        <translation>REGARDER EN DIRECT</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Hier</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Aujourd'hui</translation>
    </message>
    <message>
        <source>Tomorrow</source>
        <translation>Demain</translation>
    </message>
    <message>
        <source>This stream cannot be played</source>
        <translation>Impossible de lire ce flux</translation>
    </message>
    <message>
        <source>This video format is not supported by this device's decoder.</source>
        <translation>Ce format vidéo n'est pas pris en charge par le décodeur de cet appareil.</translation>
    </message>
    <message>
        <source>Episodes</source>
        <translation>Épisodes</translation>
    </message>
    <message>
        <source>Channels List</source>
        <translation>Liste des chaînes</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Infos</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Subtitles</source>
        <translation>Sous-titres</translation>
    </message>
    <message>
        <source>Aspect Ratio</source>
        <translation>Format d'image</translation>
    </message>
    <message>
        <source>Picture size</source>
        <translation>Taille de l'image</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Vitesse</translation>
    </message>
    <message>
        <source>Multi-Screen</source>
        <translation>Multi-écran</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Désactivés</translation>
    </message>
    <message>
        <source>No other audio tracks</source>
        <translation>Aucune autre piste audio</translation>
    </message>
    <message>
        <source>Fit</source>
        <translation>Ajuster</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Stretch</source>
        <translation>Étirer</translation>
    </message>
    <message>
        <source>Tap an empty tile to choose a channel. Tap a tile for sound. Long-press to change or remove.</source>
        <translation>Touchez une zone vide pour choisir une chaîne. Touchez une zone pour en entendre le son. Appui long pour la changer ou la retirer.</translation>
    </message>
    <message>
        <source>Change channel</source>
        <translation>Changer de chaîne</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Retirer</translation>
    </message>
    <message>
        <source>Xtream login</source>
        <translation>Connexion Xtream</translation>
    </message>
    <message>
        <source>M3U link</source>
        <translation>Lien M3U</translation>
    </message>
    <message>
        <source>SAVE AND SIGN IN</source>
        <translation>ENREGISTRER ET SE CONNECTER</translation>
    </message>
    <message>
        <source>Sign in with Xtream</source>
        <translation>Se connecter avec Xtream</translation>
    </message>
    <message>
        <source>Add M3U link</source>
        <translation>Ajouter un lien M3U</translation>
    </message>
    <message>
        <source>Continue demo</source>
        <translation>Continuer la démo</translation>
    </message>
    <message>
        <source>Your media, your library</source>
        <translation>Vos médias, votre bibliothèque</translation>
    </message>
    <message>
        <source>Add from your phone or PC</source>
        <translation>Ajoutez depuis votre téléphone ou PC</translation>
    </message>
    <message>
        <source>Tap to copy</source>
        <translation>Touchez pour copier</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Langue</translation>
    </message>
    <message>
        <source>Parental control</source>
        <translation>Contrôle parental</translation>
    </message>
    <message>
        <source>Set PIN</source>
        <translation>Définir le code PIN</translation>
    </message>
    <message>
        <source>Remove PIN</source>
        <translation>Supprimer le code PIN</translation>
    </message>
    <message>
        <source>Locked categories</source>
        <translation>Catégories verrouillées</translation>
    </message>
    <message>
        <source>Hidden until the PIN is entered</source>
        <translation>Masquées jusqu'à la saisie du code PIN</translation>
    </message>
    <message>
        <source>Set a PIN first</source>
        <translation>Définissez d'abord un code PIN</translation>
    </message>
    <message>
        <source>New PIN (4 digits)</source>
        <translation>Nouveau code PIN (4 chiffres)</translation>
    </message>
    <message>
        <source>Default picture size</source>
        <translation>Taille d'image par défaut</translation>
    </message>
    <message>
        <source>TS</source>
        <translation>TS</translation>
    </message>
    <message>
        <source>HLS</source>
        <translation>HLS</translation>
    </message>
    <message>
        <source>Live TV stream format</source>
        <translation>Format de flux de la TV en direct</translation>
    </message>
    <message>
        <source>Try TS for the best picture; use HLS if some channels do not play</source>
        <translation>Essayez TS pour une meilleure image ; utilisez HLS si certaines chaînes ne se lancent pas</translation>
    </message>
    <message>
        <source>Hardware decoding</source>
        <translation>Décodage matériel</translation>
    </message>
    <message>
        <source>Clear cache</source>
        <translation>Vider le cache</translation>
    </message>
    <message>
        <source>Removes temporary images and files. Your playlists and settings stay.</source>
        <translation>Supprime les images et fichiers temporaires. Vos listes et paramètres sont conservés.</translation>
    </message>
    <message>
        <source>Cache cleared</source>
        <translation>Cache vidé</translation>
    </message>
    <message>
        <source>MAC address copied</source>
        <translation>Adresse MAC copiée</translation>
    </message>
    <message>
        <source>Playlist subscription</source>
        <translation>Abonnement de la liste</translation>
    </message>
    <message>
        <source>days remaining</source>
        <translation>jours restants</translation>
    </message>
    <message>
        <source>Unlimited</source>
        <translation>Illimité</translation>
    </message>
    <message>
        <source>Ended</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Inconnu</translation>
    </message>
    <message>
        <source>Not shown by this playlist</source>
        <translation>Non communiqué par cette liste</translation>
    </message>
    <message>
        <source>Its favorites and continue-watching list are deleted too.</source>
        <translation>Ses favoris et sa liste « Continuer à regarder » seront également supprimés.</translation>
    </message>
    <message>
        <source>Report a problem</source>
        <translation>Signaler un problème</translation>
    </message>
    <message>
        <source>Playback / channel</source>
        <translation>Lecture / chaîne</translation>
    </message>
    <message>
        <source>App problem</source>
        <translation>Problème de l'application</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Autre</translation>
    </message>
    <message>
        <source>Do not write passwords or links. Your device ID is sent with the report.</source>
        <translation>N'indiquez ni mot de passe ni lien. L'identifiant de votre appareil est envoyé avec le signalement.</translation>
    </message>
    <message>
        <source>SEND</source>
        <translation>ENVOYER</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Check for updates</source>
        <translation>Rechercher des mises à jour</translation>
    </message>
    <message>
        <source>You have the latest version</source>
        <translation>Vous avez la dernière version</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Plus tard</translation>
    </message>
    <message>
        <source>DOWNLOAD UPDATE</source>
        <translation>TÉLÉCHARGER LA MISE À JOUR</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>Politique de confidentialité</translation>
    </message>
    <message>
        <source>Terms &amp; Conditions</source>
        <translation>Conditions générales</translation>
    </message>
    <message>
        <source>Delete my data</source>
        <translation>Supprimer mes données</translation>
    </message>
    <message>
        <source>Removes your playlists from this device and your personal data from our server.</source>
        <translation>Supprime vos listes de cet appareil et vos données personnelles de notre serveur.</translation>
    </message>
    <message>
        <source>This removes your playlists, favorites and settings from this device, and deletes your personal data on our server. This cannot be undone.</source>
        <translation>Vos listes, favoris et paramètres seront supprimés de cet appareil, et vos données personnelles seront effacées de notre serveur. Cette action est irréversible.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>By using this application, you agree to the following</source>
        <translation>En utilisant cette application, vous acceptez ce qui suit</translation>
    </message>
    <message>
        <source>Could not load this page. Check your internet and try again.</source>
        <translation>Impossible de charger cette page. Vérifiez votre connexion Internet et réessayez.</translation>
    </message>
    <message>
        <source>OPEN IN BROWSER</source>
        <translation>OUVRIR DANS LE NAVIGATEUR</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>SAVE</source>
        <translation>ENREGISTRER</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ANNULER</translation>
    </message>
    <message>
        <source>DELETE</source>
        <translation>SUPPRIMER</translation>
    </message>
    <message>
        <source>This stream's address is not supported: it does not use a network protocol</source>
        <translation>L'adresse de ce flux n'est pas prise en charge : elle n'utilise pas de protocole réseau</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Version %1 is available. Click to download.</source>
        <translation>La version %1 est disponible. Cliquez pour la télécharger.</translation>
    </message>
    <message>
        <source>Go to %1 and enter</source>
        <translation>Allez sur %1 et saisissez</translation>
    </message>
    <message>
        <source>Copied</source>
        <translation>Copié</translation>
    </message>
    <message>
        <source>Fill in server, username and password</source>
        <translation>Renseignez le serveur, le nom d'utilisateur et le mot de passe</translation>
    </message>
    <message>
        <source>Enter the full M3U link (http://...)</source>
        <translation>Saisissez le lien M3U complet (http://...)</translation>
    </message>
    <message>
        <source>No channels found in this link</source>
        <translation>Aucune chaîne trouvée dans ce lien</translation>
    </message>
    <message>
        <source>The demo is not available right now. Check your internet and try again.</source>
        <translation>La démo n'est pas disponible pour le moment. Vérifiez votre connexion Internet et réessayez.</translation>
    </message>
    <message>
        <source>Wrong PIN</source>
        <translation>Code PIN incorrect</translation>
    </message>
    <message>
        <source>Current PIN</source>
        <translation>Code PIN actuel</translation>
    </message>
    <message>
        <source>Enter PIN to remove</source>
        <translation>Saisissez le code PIN pour le supprimer</translation>
    </message>
    <message>
        <source>Enter PIN</source>
        <translation>Saisissez le code PIN</translation>
    </message>
    <message>
        <source>This download address cannot be opened.</source>
        <translation>Impossible d'ouvrir cette adresse de téléchargement.</translation>
    </message>
    <message>
        <source>No categories to show</source>
        <translation>Aucune catégorie à afficher</translation>
    </message>
    <message>
        <source>Device ID</source>
        <translation>Identifiant de l'appareil</translation>
    </message>
    <message>
        <source>Device Key</source>
        <translation>Clé de l'appareil</translation>
    </message>
    <message>
        <source>This device key was set by another install. Ask support to reset it.</source>
        <translation>Cette clé d'appareil a été définie par une autre installation. Demandez à l'assistance de la réinitialiser.</translation>
    </message>
    <message>
        <source>Name (optional)</source>
        <translation>Nom (facultatif)</translation>
    </message>
    <message>
        <source>Server URL (http://host:port)</source>
        <translation>URL du serveur (http://hôte:port)</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Nom d'utilisateur</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>M3U / M3U8 link</source>
        <translation>Lien M3U / M3U8</translation>
    </message>
    <message>
        <source>PIN</source>
        <translation>Code PIN</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>A new version is available.</source>
        <translation>Une nouvelle version est disponible.</translation>
    </message>
    <message>
        <source>The server did not answer in time: check the address and your connection</source>
        <translation>Le serveur n'a pas répondu à temps : vérifiez l'adresse et votre connexion</translation>
    </message>
    <message>
        <source>The server stopped sending the answer: try again</source>
        <translation>Le serveur a cessé d'envoyer sa réponse : réessayez</translation>
    </message>
    <message>
        <source>Server not found: check the address</source>
        <translation>Serveur introuvable : vérifiez l'adresse</translation>
    </message>
    <message>
        <source>Connection refused: check the address and port</source>
        <translation>Connexion refusée : vérifiez l'adresse et le port</translation>
    </message>
    <message>
        <source>The secure connection failed: check the address (http or https)</source>
        <translation>La connexion sécurisée a échoué : vérifiez l'adresse (http ou https)</translation>
    </message>
    <message>
        <source>The server closed the connection before the answer was complete: try again</source>
        <translation>Le serveur a fermé la connexion avant la fin de la réponse : réessayez</translation>
    </message>
    <message>
        <source>The server redirected too many times: check the address</source>
        <translation>Le serveur a effectué trop de redirections : vérifiez l'adresse</translation>
    </message>
    <message>
        <source>The server redirected to an address that is not allowed: check the address</source>
        <translation>Le serveur a redirigé vers une adresse non autorisée : vérifiez l'adresse</translation>
    </message>
    <message>
        <source>The address is not supported: use an http or https address</source>
        <translation>Cette adresse n'est pas prise en charge : utilisez une adresse http ou https</translation>
    </message>
    <message>
        <source>The server's answer is not valid HTTP: check the address and port</source>
        <translation>La réponse du serveur n'est pas du HTTP valide : vérifiez l'adresse et le port</translation>
    </message>
    <message>
        <source>The server's answer could not be decoded: try again</source>
        <translation>Impossible de décoder la réponse du serveur : réessayez</translation>
    </message>
    <message>
        <source>The answer is larger than 2 GB and cannot be loaded</source>
        <translation>La réponse dépasse 2 Go et ne peut pas être chargée</translation>
    </message>
    <message>
        <source>The answer is not valid UTF-8 text</source>
        <translation>La réponse n'est pas un texte UTF-8 valide</translation>
    </message>
    <message>
        <source>The proxy server failed: check your proxy settings</source>
        <translation>Le serveur proxy a échoué : vérifiez vos paramètres de proxy</translation>
    </message>
    <message>
        <source>The connection failed: check your connection and try again</source>
        <translation>La connexion a échoué : vérifiez votre connexion et réessayez</translation>
    </message>
    <message>
        <source>The file cannot be read</source>
        <translation>Impossible de lire le fichier</translation>
    </message>
    <message>
        <source>Not enough memory to load this list</source>
        <translation>Mémoire insuffisante pour charger cette liste</translation>
    </message>
    <message>
        <source>The load was cancelled</source>
        <translation>Le chargement a été annulé</translation>
    </message>
    <message>
        <source>Could not reach the server. Check your internet and try again.</source>
        <translation>Impossible de joindre le serveur. Vérifiez votre connexion Internet et réessayez.</translation>
    </message>
    <message>
        <source>The playlist has a line longer than 1 MiB</source>
        <translation>La liste de lecture contient une ligne de plus de 1 Mio</translation>
    </message>
    <message>
        <source>The list has an entry larger than 16 MiB</source>
        <translation>La liste contient une entrée de plus de 16 Mio</translation>
    </message>
    <message>
        <source>The list has more than 5,000,000 entries</source>
        <translation>La liste contient plus de 5 000 000 d'entrées</translation>
    </message>
    <message>
        <source>The answer is not valid JSON</source>
        <translation>La réponse n'est pas du JSON valide</translation>
    </message>
    <message>
        <source>Wrong username or password</source>
        <translation>Nom d'utilisateur ou mot de passe incorrect</translation>
    </message>
    <message>
        <source>This subscription is expired</source>
        <translation>Cet abonnement a expiré</translation>
    </message>
    <message>
        <source>Could not load: </source>
        <translation>Chargement impossible : </translation>
    </message>
    <message>
        <source>This channel has no stream address</source>
        <translation>Cette chaîne n'a pas d'adresse de flux</translation>
    </message>
    <message>
        <source>The episodes could not be read</source>
        <translation>Impossible de lire les épisodes</translation>
    </message>
    <message>
        <source>No episodes</source>
        <translation>Aucun épisode</translation>
    </message>
    <message>
        <source>Watch Now</source>
        <translation>Regarder</translation>
    </message>
    <message>
        <source>Added to Favorites</source>
        <translation>Ajouté aux favoris</translation>
    </message>
    <message>
        <source>Audio codec</source>
        <translation>Codec audio</translation>
    </message>
    <message>
        <source>Decoding</source>
        <translation>Décodage</translation>
    </message>
    <message>
        <source>Direct file</source>
        <translation>Fichier direct</translation>
    </message>
    <message>
        <source>Episode</source>
        <translation>Épisode</translation>
    </message>
    <message>
        <source>Fit (original ratio)</source>
        <translation>Ajuster (format d'origine)</translation>
    </message>
    <message>
        <source>Hardware</source>
        <translation>Matériel</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Removed from Favorites</source>
        <translation>Retiré des favoris</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Résolution</translation>
    </message>
    <message>
        <source>Software</source>
        <translation>Logiciel</translation>
    </message>
    <message>
        <source>Stream format</source>
        <translation>Format du flux</translation>
    </message>
    <message>
        <source>Video codec</source>
        <translation>Codec vidéo</translation>
    </message>
    <message>
        <source>Zoom (fill, crop edges)</source>
        <translation>Zoom (remplir, bords rognés)</translation>
    </message>
    <message>
        <source>%1 h ago</source>
        <translation>il y a %1 h</translation>
    </message>
    <message>
        <source>%1 min ago</source>
        <translation>il y a %1 min</translation>
    </message>
    <message>
        <source>Could not load - tap refresh</source>
        <translation>Chargement impossible - touchez Actualiser</translation>
    </message>
    <message>
        <source>Last updated: %1</source>
        <translation>Mis à jour : %1</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Chargement...</translation>
    </message>
    <message>
        <source>just now</source>
        <translation>à l'instant</translation>
    </message>
    <message>
        <source>Date Added: </source>
        <translation>Date d'ajout : </translation>
    </message>
    <message>
        <source>Season </source>
        <translation>Saison </translation>
    </message>
    <message>
        <source>This product uses the TMDB API but is not endorsed or certified by TMDB.</source>
        <translation>Ce produit utilise l'API TMDB mais n'est ni approuvé ni certifié par TMDB.</translation>
    </message>
    <message>
        <source>%1 freed</source>
        <translation>%1 libéré(s)</translation>
    </message>
    <message>
        <source>Report sent</source>
        <translation>Signalement envoyé</translation>
    </message>
    <message>
        <source>Search channel</source>
        <translation>Rechercher une chaîne</translation>
    </message>
    <message>
        <source>The report was not sent. Try again.</source>
        <translation>Le signalement n'a pas été envoyé. Réessayez.</translation>
    </message>
    <message>
        <source>Your data could not be deleted. Try again.</source>
        <translation>Vos données n'ont pas pu être supprimées. Réessayez.</translation>
    </message>
    <message>
        <source>Your data was deleted on our server, but this device could not remove it. Try again.</source>
        <translation>Vos données ont été supprimées de notre serveur, mais cet appareil n'a pas pu les effacer. Réessayez.</translation>
    </message>
    <message numerus="yes">
        <source>%n days remaining</source>
        <translation>
            <numerusform>%n jour restant</numerusform>
            <numerusform>%n jours restants</numerusform>
        </translation>
    </message>
    <message>
        <source>Add to Favorites</source>
        <translation>Ajouter aux favoris</translation>
    </message>
    <message>
        <source>Remove from Favorites</source>
        <translation>Retirer des favoris</translation>
    </message>
    <message>
        <source>The server sends the answer too slowly: check your connection or try again later</source>
        <translation>Le serveur envoie la réponse trop lentement : vérifiez votre connexion ou réessayez plus tard</translation>
    </message>
    <message>
        <source>The provider refused the user name, password or link (%1): check them</source>
        <translation>Le fournisseur a refusé le nom d'utilisateur, le mot de passe ou le lien (%1) : vérifiez-les</translation>
    </message>
    <message>
        <source>The address was not found on the server (%1): check the address</source>
        <translation>L'adresse est introuvable sur le serveur (%1) : vérifiez l'adresse</translation>
    </message>
    <message>
        <source>The provider asks to wait before trying again (%1): try again in a minute</source>
        <translation>Le fournisseur demande d'attendre avant de réessayer (%1) : réessayez dans une minute</translation>
    </message>
    <message>
        <source>The provider did not answer (%1): it has a fault, try again later</source>
        <translation>Le fournisseur n'a pas répondu (%1) : il a une panne, réessayez plus tard</translation>
    </message>
    <message>
        <source>The server answered with error %1: check the address</source>
        <translation>Le serveur a répondu avec l'erreur %1 : vérifiez l'adresse</translation>
    </message>
    <message>
        <source>The series' details are too large to load</source>
        <translation>Les détails de la série sont trop volumineux pour être chargés</translation>
    </message>
    <message>
        <source>The channel's programme guide is too large to load</source>
        <translation>Le guide des programmes de la chaîne est trop volumineux pour être chargé</translation>
    </message>
    <message>
        <source>The sign-in answer is too large: check the server address</source>
        <translation>La réponse à la connexion est trop volumineuse : vérifiez l'adresse du serveur</translation>
    </message>
    <message>
        <source>The lists could not be read: try again</source>
        <translation>Les listes n'ont pas pu être lues : réessayez</translation>
    </message>
    <message>
        <source>Refresh failed: %1. Lists from %2</source>
        <translation>Échec de l'actualisation : %1. Listes de %2</translation>
    </message>
    <message>
        <source>%1 could not be refreshed: %2</source>
        <translation>Impossible d'actualiser %1 : %2</translation>
    </message>
    <message>
        <source>Expires today</source>
        <translation>Expire aujourd'hui</translation>
    </message>
    <message>
        <source>The movie's details are too large to load</source>
        <translation>Les détails du film sont trop volumineux pour être chargés</translation>
    </message>
    <message>
        <source>Director: </source>
        <translation>Réalisateur : </translation>
    </message>
    <message>
        <source>Release date: </source>
        <translation>Date de sortie : </translation>
    </message>
    <message>
        <source>Your changes could not be saved: the disk is full</source>
        <translation>Vos modifications n'ont pas pu être enregistrées : le disque est plein</translation>
    </message>
    <message>
        <source>Your changes could not be saved: check that the data folder can be written</source>
        <translation>Vos modifications n'ont pas pu être enregistrées : vérifiez que le dossier des données est accessible en écriture</translation>
    </message>
    <message>
        <source>Repeat the new PIN</source>
        <translation>Saisissez à nouveau le nouveau code PIN</translation>
    </message>
    <message>
        <source>The PINs do not match</source>
        <translation>Les codes PIN ne correspondent pas</translation>
    </message>
    <message>
        <source>NEXT</source>
        <translation>SUIVANT</translation>
    </message>
    <message>
        <source>%1 - TV guide</source>
        <translation>%1 - Guide TV</translation>
    </message>
    <message>
        <source>%1h %2</source>
        <translation>%1 h %2</translation>
    </message>
    <message>
        <source>%1m</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Added from the website. Remove it at %1</source>
        <translation>Ajoutée depuis le site. Supprimez-la sur %1</translation>
    </message>
    <message>
        <source>Cast:</source>
        <translation>Distribution :</translation>
    </message>
    <message>
        <source>Change PIN</source>
        <translation>Modifier le code PIN</translation>
    </message>
    <message>
        <source>Delete "%1"?</source>
        <translation>Supprimer « %1 » ?</translation>
    </message>
    <message>
        <source>Demo</source>
        <translation>Démo</translation>
    </message>
    <message>
        <source>Describe the problem</source>
        <translation>Décrivez le problème</translation>
    </message>
    <message>
        <source>Favorite</source>
        <translation>Favori</translation>
    </message>
    <message>
        <source>Hide locked categories</source>
        <translation>Masquer les catégories verrouillées</translation>
    </message>
    <message>
        <source>Show locked categories</source>
        <translation>Afficher les catégories verrouillées</translation>
    </message>
    <message>
        <source>MAC: %1 (tap to copy)</source>
        <translation>MAC : %1 (touchez pour copier)</translation>
    </message>
    <message>
        <source>My playlist</source>
        <translation>Ma liste de lecture</translation>
    </message>
    <message>
        <source>No episodes found</source>
        <translation>Aucun épisode trouvé</translation>
    </message>
    <message>
        <source>No favorites yet. Long-press a channel or movie to add one.</source>
        <translation>Aucun favori pour l'instant. Appuyez longuement sur une chaîne ou un film pour l'ajouter.</translation>
    </message>
    <message>
        <source>Nothing here</source>
        <translation>Rien ici</translation>
    </message>
    <message>
        <source>Nothing to continue yet</source>
        <translation>Rien à reprendre pour l'instant</translation>
    </message>
    <message>
        <source>Player</source>
        <translation>Lecteur</translation>
    </message>
    <message>
        <source>Privacy</source>
        <translation>Confidentialité</translation>
    </message>
    <message>
        <source>Subscription</source>
        <translation>Abonnement</translation>
    </message>
    <message>
        <source>Tap a past program with the replay icon to watch it (catch-up).</source>
        <translation>Touchez un programme passé portant l'icône de relecture pour le regarder (replay).</translation>
    </message>
    <message>
        <source>Track %1</source>
        <translation>Piste %1</translation>
    </message>
    <message>
        <source>Turn ON only if your device plays video smoothly with it. OFF is safest (always shows picture).</source>
        <translation>Activez-le seulement si votre appareil lit les vidéos sans à-coups avec lui. Désactivé est le plus sûr (l'image s'affiche toujours).</translation>
    </message>
    <message>
        <source>Specials</source>
        <translation>Épisodes spéciaux</translation>
    </message>
    <message>
        <source>The channel is not answering</source>
        <translation>La chaîne ne répond pas</translation>
    </message>
    <message>
        <source>The provider refused this stream</source>
        <translation>Le fournisseur a refusé ce flux</translation>
    </message>
    <message>
        <source>This is not a video stream</source>
        <translation>Ce n'est pas un flux vidéo</translation>
    </message>
    <message>
        <source>Connecting to %1…</source>
        <translation>Connexion à %1…</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Détails</translation>
    </message>
    <message>
        <source>Next Episode</source>
        <translation>Épisode suivant</translation>
    </message>
    <message>
        <source>Next episode</source>
        <translation>Épisode suivant</translation>
    </message>
    <message>
        <source>Play now</source>
        <translation>Lire maintenant</translation>
    </message>
</context>
</TS>
